#pragma once
// What the options dialog hands its caller after OK (the destination text and the list positions of
// its controls), and the one mapping of those positions onto an encoder settings record, shared by
// the template the dialog writes and the rows the main window writes.

#include "velmo/engine/EncoderSettings.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace velmo {

struct DialogChoices {
  QString destinationDirectory;  // as typed or browsed, '/' separated
  int encodeType = 0;            // EncodeType: 0 "CBR", 1 "VBR"
  int bitrate = 11;              // BitrateValue, position in BitrateTable
  int quality = 1;               // QualityValue, position in QualityTable
  int minBitrate = 11;           // MinBitrateValue; kNoBitrateLimitIndex is the empty entry
  int maxBitrate = 11;           // MaxBitrateValue; likewise
  int stereoMode = 0;            // StereoMode, position in ModeTable
  int vbrQuality = 0;            // VBRQuality, 0 ("Better") .. 9 ("Worse")
  bool keepTree = false;         // KeepTreeCheckBox: rows from a folder keep its folders below it
  QString namePattern;           // NamePatternEdit: MP3 names from tags; empty: the source's name
  bool safeNames = false;        // SafeNamesCheckBox: names every device takes
  bool folderCovers = true;      // CoversFromFolder: a source without a picture gets its folder's cover
  int coverMax = 0;              // CoverMaxValue: pixels on a picture's longer side; 0: no limit
  QString copyFiles;             // CopyFilesEdit: globs of companion files copied with the MP3s
  bool skipUpToDate = false;     // SkipUpToDateCheckBox: a run leaves MP3s newer than their sources
  int lossySources = 0;          // LossySourcesGroup: 0 encode again, 1 copy MP3 files, 2 leave out
  bool mirrorClean = false;      // MirrorCleanCheckBox: a run removes the MP3s of gone sources after it

  bool vbr() const { return encodeType == 1; }
};

inline constexpr int kVbrQualityMax = 9;

// kbit/s for a position of the CBR bit-rate list; nothing for a position outside it.
std::optional<uint32_t> CbrBitrateAt(int index);
// kbit/s for a position of the VBR minimum or maximum list, whose empty last entry is 0, LAME's own
// limit; nothing for a position outside the list.
std::optional<uint32_t> VbrLimitAt(int index);

// Writes the encoding fields of a record: the VBR flags, bit rate, mode and preset always; with "VBR"
// also the minimum, maximum and VBR quality, which "CBR" leaves as they were. A position outside its
// list leaves its field untouched.
void ApplyEncoderChoices(const DialogChoices& choices, EncoderSettings& settings);

}  // namespace velmo
