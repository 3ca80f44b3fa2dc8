#pragma once
// Every value stored under the settings key, each defined once: its name, its type, what it is
// when absent, and the values that are taken. The store reads and writes through these entries;
// the options dialog, the Options menu and the command line take their limits from them.
// To add a setting: one entry here and in kStoredSettings, then its place in the dialog, the
// menu or the command line (CONTRIBUTING.md).

#include "velmo/engine/EncoderSettings.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace velmo {

// The most encoder threads a run starts (the "Jobs" value's largest).
inline constexpr int kMaxJobsAtOnce = 32;

struct StoredSetting {
  enum Type { Dword, String };
  const char* name;
  Type type;
  // A DWORD's value when it is absent; nothing when the program's own default applies (an
  // encoder choice falls back to the settings template).
  std::optional<quint32> absent;
  // The largest DWORD the program uses. Above it, a list position is not taken (read as absent,
  // kept as stored); a count is taken as the largest.
  quint32 largest = UINT32_MAX;
  enum Above { NotTaken, Clamped };
  Above above = NotTaken;
};

namespace settings {
// The options dialog's list positions.
inline constexpr StoredSetting Bitrate{"Bitrate", StoredSetting::Dword, {}, quint32(BitrateTable.size() - 1)};
inline constexpr StoredSetting SMode{"SMode", StoredSetting::Dword, {}, quint32(ModeTable.size() - 1)};
inline constexpr StoredSetting Quality{"Quality", StoredSetting::Dword, {}, quint32(QualityTable.size() - 1)};
inline constexpr StoredSetting EnableVBR{"EnableVBR", StoredSetting::Dword, {}, UINT32_MAX};
inline constexpr StoredSetting VBRQuality{"VBRQuality", StoredSetting::Dword, {}, 9};
// The VBR limit lists have one entry more than BitrateTable: "no limit".
inline constexpr StoredSetting MinBitrate{"MinBitrate", StoredSetting::Dword, {}, quint32(BitrateTable.size())};
inline constexpr StoredSetting MaxBitrate{"MaxBitrate", StoredSetting::Dword, {}, quint32(BitrateTable.size())};
// The window's layout; "Column0".."Column5" share one entry, named by ColumnSetting.
inline constexpr StoredSetting Column{"Column", StoredSetting::Dword, {}, UINT32_MAX};
inline constexpr StoredSetting MWidth{"MWidth", StoredSetting::Dword, {}, UINT32_MAX};
inline constexpr StoredSetting MHeight{"MHeight", StoredSetting::Dword, {}, UINT32_MAX};
inline constexpr StoredSetting Dir{"Dir", StoredSetting::String, {}};
inline constexpr StoredSetting DPWidth{"DPWidth", StoredSetting::Dword, {}, UINT32_MAX};
// Folder of the last add-files selection, with a trailing '/'.
inline constexpr StoredSetting WorkDir{"WorkDir", StoredSetting::String, {}};
// Jobs a run encodes at once; 0: one per core.
inline constexpr StoredSetting Jobs{"Jobs", StoredSetting::Dword, 0u, kMaxJobsAtOnce, StoredSetting::Clamped};
static_assert(Jobs.absent.has_value(), "a run's Jobs count always reads as a number");
// Whether each MP3 gets its source's tags.
inline constexpr StoredSetting CopyTags{"CopyTags", StoredSetting::Dword, 1u, UINT32_MAX};
// Whether each MP3 gets ReplayGain track and album values, measured while it is encoded.
inline constexpr StoredSetting ReplayGain{"ReplayGain", StoredSetting::Dword, 0u, UINT32_MAX};
// With a destination folder, a row added from a folder keeps its folders below that root.
inline constexpr StoredSetting KeepTree{"KeepTree", StoredSetting::Dword, 0u, UINT32_MAX};
// The pattern MP3 names are made from ("<artist>/<album>/<track> <title>"); empty: the source's name.
inline constexpr StoredSetting NamePattern{"NamePattern", StoredSetting::String, {}};
// A job whose MP3 is not older than its source is not encoded again.
inline constexpr StoredSetting SkipUpToDate{"SkipUpToDate", StoredSetting::Dword, 0u, UINT32_MAX};
// Every name the run makes below a destination is one FAT32, exFAT and NTFS take.
inline constexpr StoredSetting SafeNames{"SafeNames", StoredSetting::Dword, 0u, UINT32_MAX};
// The options dialog's destination folder, for every row added after it was chosen; empty or
// absent: beside the source.
inline constexpr StoredSetting DestFolder{"DestFolder", StoredSetting::String, {}};
// 1: a source without a picture gets its folder's cover ("Embedded, else the folder's picture");
// 0: embedded pictures only; absent: folder covers when a destination folder is chosen.
inline constexpr StoredSetting FolderCovers{"FolderCovers", StoredSetting::Dword, {}, 1};
// The longest side of a picture in an MP3, in pixels; larger ones are scaled down. 0: no limit.
inline constexpr StoredSetting CoverMax{"CoverMax", StoredSetting::Dword, 0u, 65535, StoredSetting::Clamped};
// Files of a source's folder also copied where its MP3s go ("*.jpg,*.pdf"); empty: none.
inline constexpr StoredSetting CopyFiles{"CopyFiles", StoredSetting::String, {}};
// A long source may be encoded in pieces by threads that would otherwise wait; 0: never.
inline constexpr StoredSetting SplitLong{"SplitLong", StoredSetting::Dword, 1u, UINT32_MAX};
// A CUE sheet's image is encoded as one MP3 per track; 0: the image whole.
inline constexpr StoredSetting UseCueSheets{"UseCueSheets", StoredSetting::Dword, 1u, UINT32_MAX};
// What a run does with lossy sources: 0 encodes them again, 1 copies MP3 files as they are, 2
// leaves them all out (the options dialog's list, in the order of the run's LossySources).
inline constexpr StoredSetting LossySources{"LossySources", StoredSetting::Dword, 0u, 2};
// After a run into a destination, the MP3s there whose source is gone are removed.
inline constexpr StoredSetting MirrorClean{"MirrorClean", StoredSetting::Dword, 0u, UINT32_MAX};
}  // namespace settings

// Every entry.
inline constexpr std::array<const StoredSetting*, 28> kStoredSettings = {
    &settings::Bitrate,    &settings::SMode,      &settings::Quality, &settings::EnableVBR,
    &settings::VBRQuality, &settings::MinBitrate, &settings::MaxBitrate, &settings::Column,
    &settings::MWidth,     &settings::MHeight,    &settings::Dir,     &settings::DPWidth,
    &settings::WorkDir,    &settings::Jobs,       &settings::CopyTags, &settings::ReplayGain,
    &settings::KeepTree,   &settings::NamePattern, &settings::SkipUpToDate,
    &settings::SplitLong,  &settings::SafeNames,  &settings::DestFolder,
    &settings::FolderCovers, &settings::CoverMax, &settings::CopyFiles, &settings::UseCueSheets,
    &settings::LossySources, &settings::MirrorClean};

// The stored name of column n's width ("Column0").
QString ColumnSetting(int column);

}  // namespace velmo
