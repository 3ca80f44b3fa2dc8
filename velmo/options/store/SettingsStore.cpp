#include "velmo/options/store/SettingsStore.h"

#include "platform/registry/Registry.h"

#include <climits>

namespace velmo {
namespace {

using registry::Key;

// A stored list position, or nothing when it is absent or outside a list of `count` entries.
std::optional<int> ReadIndex(const Key& key, const QString& name, size_t count) {
  if (!key.valueExists(name)) return std::nullopt;
  const quint32 value = key.readInteger(name);
  if (value >= count) return std::nullopt;
  return int(value);
}

std::optional<int> ReadPixels(const Key& key, const QString& name) {
  if (!key.valueExists(name)) return std::nullopt;
  return int(qMin<quint32>(key.readInteger(name), INT_MAX));
}

// The VBR limit lists have one entry more than BitrateTable: "no limit", LAME's own bound.
uint32_t VbrLimit(int index) {
  return index == kNoBitrateLimitIndex ? 0 : BitrateTable[size_t(index)];
}

constexpr size_t kVbrLimitEntries = BitrateTable.size() + 1;
constexpr size_t kVbrQualities = 10;
constexpr size_t kQualities = QualityTable.size();

QString ColumnValueName(int column) { return QStringLiteral("Column") + QString::number(column); }

quint32 StoredPixels(int pixels) { return quint32(qMax(pixels, 0)); }

}  // namespace

bool LoadStartupSettings(EncoderSettings& settingsTemplate, LayoutSink& layout) {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;

  if (const auto i = ReadIndex(*key, "Bitrate", BitrateTable.size()))
    settingsTemplate.dwBitrate = BitrateTable[size_t(*i)];
  if (const auto i = ReadIndex(*key, "SMode", ModeTable.size()))
    settingsTemplate.nMode = ModeTable[size_t(*i)];
  if (const auto i = ReadIndex(*key, "Quality", kQualities))
    settingsTemplate.nPreset = QualityTable[size_t(*i)];
  if (key->valueExists("EnableVBR")) {
    const int32_t vbr = RecordBool(key->readBool("EnableVBR"));
    settingsTemplate.bEnableVBR = vbr;
    settingsTemplate.bWriteVBRHeader = vbr;
  }
  if (settingsTemplate.bEnableVBR != 0) {
    if (const auto q = ReadIndex(*key, "VBRQuality", kVbrQualities)) settingsTemplate.nVBRQuality = *q;
    if (const auto i = ReadIndex(*key, "MinBitrate", kVbrLimitEntries))
      settingsTemplate.dwBitrate = VbrLimit(*i);
    if (const auto i = ReadIndex(*key, "MaxBitrate", kVbrLimitEntries))
      settingsTemplate.dwMaxBitrate = VbrLimit(*i);
  }

  for (int column = 0; column < kJobListColumns; ++column)
    if (const auto width = ReadPixels(*key, ColumnValueName(column)))
      layout.setColumnWidth(column, *width);
  if (const auto width = ReadPixels(*key, "MWidth")) layout.setWindowWidth(*width);
  if (const auto height = ReadPixels(*key, "MHeight")) layout.setWindowHeight(*height);
  if (key->valueExists("Dir")) {
    const QString dir = key->readString("Dir");
    if (dir.startsWith(u'/')) layout.setDirectory(dir);
    layout.expandSelectedDirectory();
  }
  if (const auto width = ReadPixels(*key, "DPWidth")) layout.setDirPanelWidth(*width);
  return true;
}

bool SaveShutdownSettings(const WindowLayout& layout) {
  std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  for (int column = 0; column < kJobListColumns; ++column)
    key->writeInteger(ColumnValueName(column), StoredPixels(layout.columnWidths[size_t(column)]));
  key->writeInteger("MWidth", StoredPixels(layout.width));
  key->writeInteger("MHeight", StoredPixels(layout.height));
  key->writeString("Dir", layout.dir);
  key->writeInteger("DPWidth", StoredPixels(layout.dirPanelWidth));
  key->writeInteger("CopyTags", layout.copyTags ? 1 : 0);
  return true;
}

bool LoadEncoderChoices(EncoderChoices& choices) {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  if (const auto i = ReadIndex(*key, "SMode", ModeTable.size())) choices.smode = *i;
  if (const auto i = ReadIndex(*key, "Bitrate", BitrateTable.size())) choices.bitrate = *i;
  if (const auto i = ReadIndex(*key, "Quality", kQualities)) choices.quality = *i;
  if (key->valueExists("EnableVBR")) choices.enableVbr = key->readBool("EnableVBR");
  if (const auto i = ReadIndex(*key, "VBRQuality", kVbrQualities)) choices.vbrQuality = *i;
  if (const auto i = ReadIndex(*key, "MinBitrate", kVbrLimitEntries)) choices.minBitrate = *i;
  if (const auto i = ReadIndex(*key, "MaxBitrate", kVbrLimitEntries)) choices.maxBitrate = *i;
  return true;
}

bool SaveEncoderChoices(int smode, int bitrate, int quality, bool enableVbr, int vbrQuality,
                        int minBitrate, int maxBitrate) {
  std::optional<Key> key = OpenSettingsKey();
  if (!key) return false;
  key->writeInteger("SMode", quint32(smode));
  key->writeInteger("Bitrate", quint32(bitrate));
  key->writeInteger("Quality", quint32(quality));
  key->writeBool("EnableVBR", enableVbr);
  key->writeInteger("VBRQuality", quint32(vbrQuality));
  key->writeInteger("MinBitrate", quint32(minBitrate));
  key->writeInteger("MaxBitrate", quint32(maxBitrate));
  return true;
}

std::optional<quint32> ReadJobsAtOnce() {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key || key->valueType("Jobs") != registry::ValueType::Dword) return std::nullopt;
  return key->readInteger("Jobs");
}

void WriteJobsAtOnce(quint32 jobs) {
  std::optional<Key> key = OpenSettingsKey();
  if (key) key->writeInteger("Jobs", jobs);
}

bool ReadCopyTags() {
  const std::optional<Key> key = OpenSettingsKey();
  return !key || !key->valueExists("CopyTags") || key->readBool("CopyTags");
}

std::optional<QString> ReadWorkDir() {
  const std::optional<Key> key = OpenSettingsKey();
  if (!key || !key->valueExists("WorkDir")) return std::nullopt;
  return key->readString("WorkDir");
}

void WriteWorkDir(const QString& folder) {
  std::optional<Key> key = OpenSettingsKey();
  if (!key) return;
  key->writeString("WorkDir", folder.endsWith(u'/') ? folder : folder + u'/');
}

}  // namespace velmo
