#pragma once
// The settings that outlive a run, as values under HKEY_LOCAL_MACHINE\Software\Corvina\MP3 Encoder.
// Each function opens the key, works and closes it; when the key does not open it does nothing.
// A value of the wrong type throws registry::RegistryError after the values before it were applied.

#include "velmo/diagnostics/SettingsKey.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/options/store/SettingsTable.h"

#include <QString>
#include <array>
#include <optional>

namespace velmo {

inline constexpr int kJobListColumns = 6;

// Receives the stored window layout during the start-up load, in the stored order.
class LayoutSink {
 public:
  virtual ~LayoutSink() = default;
  virtual void setColumnWidth(int column, int width) = 0;
  virtual void setWindowWidth(int width) = 0;
  virtual void setWindowHeight(int height) = 0;
  // The stored "Dir" when it is an absolute path; may throw when the folder cannot be taken.
  virtual void setDirectory(const QString& path) = 0;
  // Runs after "Dir" was looked at, whether or not it was applied.
  virtual void expandSelectedDirectory() = 0;
  virtual void setDirPanelWidth(int width) = 0;
};

// Start-up load: adjusts the template, then hands the layout to the sink. False when the key did not open.
bool LoadStartupSettings(EncoderSettings& settingsTemplate, LayoutSink& layout);
// The same load without the window's layout, for a run without a window.
bool LoadStartupTemplate(EncoderSettings& settingsTemplate);

struct WindowLayout {
  std::array<int, kJobListColumns> columnWidths{};
  int width = 0;
  int height = 0;
  QString dir;
  int dirPanelWidth = 0;
};
// Shutdown save. False when the key did not open.
bool SaveShutdownSettings(const WindowLayout& layout);

// The encoder choices as list positions of the options dialog.
struct EncoderChoices {
  std::optional<int> smode, bitrate, quality;
  std::optional<bool> enableVbr;
  std::optional<int> vbrQuality, minBitrate, maxBitrate;
};
// Options dialog load: fills what is stored (no VBR gate). False when the key did not open.
bool LoadEncoderChoices(EncoderChoices& choices);
// Options dialog save: writes all seven values in the stored order. False when the key did not open.
bool SaveEncoderChoices(int smode, int bitrate, int quality, bool enableVbr, int vbrQuality,
                        int minBitrate, int maxBitrate);

// "Jobs": how many jobs a run encodes at once, 0 for one per core; stored with the other values
// at shutdown (read it with ReadSetting(settings::Jobs)).
void WriteJobsAtOnce(quint32 jobs);

// Folder of the last add-files selection, with a trailing '/'.
std::optional<QString> ReadWorkDir();
void WriteWorkDir(const QString& folder);

// --- Any entry of the settings table (SettingsTable.h) ---
// A DWORD as the entry takes it: the stored value within its largest (a count above it reads as
// the largest). When the key does not open, or the value is absent, of another type (left as it
// is) or a list position above the largest: the entry's absent value, which is nothing only for
// an entry without one.
std::optional<quint32> ReadSetting(const StoredSetting& setting);
// Whether a REG_DWORD of the entry's name is stored (whatever it holds).
bool DwordStored(const StoredSetting& setting);
// A flag: any non-zero DWORD is true; absent (or the key closed): the entry's absent value.
bool ReadFlagSetting(const StoredSetting& setting);
std::optional<QString> ReadTextSetting(const StoredSetting& setting);
// Nothing happens when the key does not open.
void WriteSetting(const StoredSetting& setting, quint32 value);
void WriteTextSetting(const StoredSetting& setting, const QString& value);

}  // namespace velmo
