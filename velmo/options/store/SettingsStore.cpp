/*
 * Turns registry values into encoder settings, list positions and pixel sizes, and back. Encoder
 * choices are stored as positions in lists: the start-up load translates them through the tables
 * into the template's values, while the options dialog's load and save pass the positions
 * unchanged. Numbers too large to use are dropped or capped on reading, not on writing. The
 * functions share no state but the stored values.
 */
#include "velmo/options/store/SettingsStore.h"

#include "platform/registry/Registry.h"

#include <climits>

namespace velmo {
namespace {

using registry::Key;

// A stored list position of the entry, or nothing when it is absent or outside its list. A value
// of another type throws.
std::optional<int> ReadIndex(const Key& key, const StoredSetting& setting) {
  if (!key.valueExists(setting.name)) return std::nullopt;
  const quint32 value = key.readInteger(setting.name);
  // Callers index the tables with the result unchecked, so this test is what keeps them within
  // bounds.
  if (value > setting.largest) return std::nullopt;
  return int(value);
}

std::optional<int> ReadPixels(const Key& key, const QString& name) {
  if (!key.valueExists(name)) return std::nullopt;
  // A DWORD above INT_MAX would turn negative as an int; 4294967295 reads as 2147483647 instead.
  return int(qMin<quint32>(key.readInteger(name), INT_MAX));
}

// The VBR limit lists have one entry more than BitrateTable: "no limit", LAME's own bound.
uint32_t VbrLimit(int index) {
  // The test comes before the lookup because the limit lists' last position, BitrateTable.size(),
  // has no element in the table.
  return index == kNoBitrateLimitIndex ? 0 : BitrateTable[size_t(index)];
}

// A negative size is stored as 0; cast directly, -1 would become 4294967295 and come back from
// ReadPixels as INT_MAX.
quint32 StoredPixels(int pixels) { return quint32(qMax(pixels, 0)); }

// The stored layout belongs to the window.
class NoLayout final : public LayoutSink {
 public:
  void setColumnWidth(int, int) override {}
  void setWindowWidth(int) override {}
  void setWindowHeight(int) override {}
  void setDirectory(const QString&) override {}
  void expandSelectedDirectory() override {}
  void setDirPanelWidth(int) override {}
};

}  // namespace

QString ColumnSetting(int column) { return QString::fromLatin1(settings::Column.name) + QString::number(column); }

bool LoadStartupSettings(EncoderSettings& settingsTemplate, LayoutSink& layout) {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;

  if (const auto i = ReadIndex(*key, settings::Bitrate)) settingsTemplate.dwBitrate = BitrateTable[size_t(*i)];
  if (const auto i = ReadIndex(*key, settings::SMode)) settingsTemplate.nMode = ModeTable[size_t(*i)];
  if (const auto i = ReadIndex(*key, settings::Quality)) settingsTemplate.nPreset = QualityTable[size_t(*i)];
  if (key->valueExists(settings::EnableVBR.name)) {
    const int32_t vbr = RecordBool(key->readBool(settings::EnableVBR.name));
    settingsTemplate.bEnableVBR = vbr;
    // The VBR header follows the flag, so the two never differ after a stored EnableVBR was read.
    settingsTemplate.bWriteVBRHeader = vbr;
  }
  // Tests the template, not the registry: when EnableVBR is not stored, the flag the template came
  // with decides whether the VBR values are read.
  if (settingsTemplate.bEnableVBR != 0) {
    if (const auto q = ReadIndex(*key, settings::VBRQuality)) settingsTemplate.nVBRQuality = *q;
    // With VBR on, dwBitrate is the lower limit, so this must run after the Bitrate line above and
    // replaces its value. When MinBitrate is absent, the constant bitrate stays as the lower
    // limit.
    if (const auto i = ReadIndex(*key, settings::MinBitrate)) settingsTemplate.dwBitrate = VbrLimit(*i);
    if (const auto i = ReadIndex(*key, settings::MaxBitrate)) settingsTemplate.dwMaxBitrate = VbrLimit(*i);
  }

  for (int column = 0; column < kJobListColumns; ++column)
    if (const auto width = ReadPixels(*key, ColumnSetting(column))) layout.setColumnWidth(column, *width);
  if (const auto width = ReadPixels(*key, settings::MWidth.name)) layout.setWindowWidth(*width);
  if (const auto height = ReadPixels(*key, settings::MHeight.name)) layout.setWindowHeight(*height);
  // A stored folder that is empty or relative is not applied, yet the expansion still runs; with
  // no value stored, neither call is made.
  if (key->valueExists(settings::Dir.name)) {
    const QString dir = key->readString(settings::Dir.name);
    if (dir.startsWith(u'/')) layout.setDirectory(dir);
    layout.expandSelectedDirectory();
  }
  if (const auto width = ReadPixels(*key, settings::DPWidth.name)) layout.setDirPanelWidth(*width);
  return true;
}

bool LoadStartupTemplate(EncoderSettings& settingsTemplate) {
  // The sink only discards the layout. Its values are still read, so one of the wrong type throws
  // here too, after the template was filled.
  NoLayout layout;
  return LoadStartupSettings(settingsTemplate, layout);
}

bool SaveShutdownSettings(const WindowLayout& layout) {
  std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  for (int column = 0; column < kJobListColumns; ++column)
    key->writeInteger(ColumnSetting(column), StoredPixels(layout.columnWidths[size_t(column)]));
  key->writeInteger(settings::MWidth.name, StoredPixels(layout.width));
  key->writeInteger(settings::MHeight.name, StoredPixels(layout.height));
  key->writeString(settings::Dir.name, layout.dir);
  key->writeInteger(settings::DPWidth.name, StoredPixels(layout.dirPanelWidth));
  return true;
}

// A value that is absent or beyond its list leaves its field as the caller set it. The limits stay
// positions here, so "no limit" remains the last list entry and does not become 0 as in the
// start-up load.
bool LoadEncoderChoices(EncoderChoices& choices) {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  if (const auto i = ReadIndex(*key, settings::SMode)) choices.smode = *i;
  if (const auto i = ReadIndex(*key, settings::Bitrate)) choices.bitrate = *i;
  if (const auto i = ReadIndex(*key, settings::Quality)) choices.quality = *i;
  if (key->valueExists(settings::EnableVBR.name)) choices.enableVbr = key->readBool(settings::EnableVBR.name);
  if (const auto i = ReadIndex(*key, settings::VBRQuality)) choices.vbrQuality = *i;
  if (const auto i = ReadIndex(*key, settings::MinBitrate)) choices.minBitrate = *i;
  if (const auto i = ReadIndex(*key, settings::MaxBitrate)) choices.maxBitrate = *i;
  return true;
}

bool SaveEncoderChoices(int smode, int bitrate, int quality, bool enableVbr, int vbrQuality,
                        int minBitrate, int maxBitrate) {
  std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  // Positions are written unchecked: -1 is stored as 4294967295, which ReadIndex later treats as
  // absent.
  key->writeInteger(settings::SMode.name, quint32(smode));
  key->writeInteger(settings::Bitrate.name, quint32(bitrate));
  key->writeInteger(settings::Quality.name, quint32(quality));
  key->writeBool(settings::EnableVBR.name, enableVbr);
  key->writeInteger(settings::VBRQuality.name, quint32(vbrQuality));
  key->writeInteger(settings::MinBitrate.name, quint32(minBitrate));
  key->writeInteger(settings::MaxBitrate.name, quint32(maxBitrate));
  return true;
}

std::optional<quint32> ReadSetting(const StoredSetting& setting) {
  const std::optional<Key> key = OpenSettingsKey();
  // Checking the type first makes a value of another type read as absent, where ReadIndex would
  // throw.
  if (!key || key->valueType(setting.name) != registry::ValueType::Dword) return setting.absent;
  const quint32 value = key->readInteger(setting.name);
  if (value <= setting.largest) return value;
  // A Jobs value of 50 reads as 32, its largest, while a LossySources value of 7 falls through to
  // its absent value, 0.
  if (setting.above == StoredSetting::Clamped) return setting.largest;
  return setting.absent;
}

// Tells a stored value from a default, which ReadSetting cannot: it returns 0 for Jobs both when 0
// is stored and when nothing is.
bool DwordStored(const StoredSetting& setting) {
  const std::optional<Key> key = OpenSettingsKey();
  return key && key->valueType(setting.name) == registry::ValueType::Dword;
}

bool ReadFlagSetting(const StoredSetting& setting) {
  const std::optional<Key> key = OpenSettingsKey();
  // An entry without an absent value counts as false. Only presence is checked, so a value of
  // another type throws in readBool.
  if (!key || !key->valueExists(setting.name)) return setting.absent.value_or(0) != 0;
  return key->readBool(setting.name);
}

std::optional<QString> ReadTextSetting(const StoredSetting& setting) {
  const std::optional<Key> key = OpenSettingsKey();
  // Nothing means absent; a stored empty text comes back as an empty string, so callers can tell
  // the two apart.
  if (!key || !key->valueExists(setting.name)) return std::nullopt;
  return key->readString(setting.name);
}

void WriteSetting(const StoredSetting& setting, quint32 value) {
  std::optional<Key> key = OpenSettingsKey();
  // The entry's largest is not applied here; it takes effect when the value is read.
  if (key) key->writeInteger(setting.name, value);
}

void WriteTextSetting(const StoredSetting& setting, const QString& value) {
  std::optional<Key> key = OpenSettingsKey();
  if (key) key->writeString(setting.name, value);
}

void WriteJobsAtOnce(quint32 jobs) { WriteSetting(settings::Jobs, jobs); }

std::optional<QString> ReadWorkDir() { return ReadTextSetting(settings::WorkDir); }

void WriteWorkDir(const QString& folder) {
  // "/music" is stored as "/music/"; a folder already ending in a slash is kept as it is.
  WriteTextSetting(settings::WorkDir, folder.endsWith(u'/') ? folder : folder + u'/');
}

}  // namespace velmo
