#pragma once
// Reading MP3 files back in tests: the frames and their header bits, the Xing/Info tag, mp3val's
// verdict and the decoded samples.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::test {

struct Mp3Frame {
  int64_t offset = 0;
  int size = 0;
  int sampleRate = 0;
  int bitrateKbps = 0;
  int samples = 0;  // per channel: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
  int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool crc = false;
  bool privateBit = false;
  bool copyright = false;
  bool original = false;
};

struct Mp3Scan {
  bool readable = false;
  int64_t audioStart = 0;  // after an ID3v2 tag
  std::vector<Mp3Frame> frames;  // every frame, the tag frame included
  int64_t unparsedBytes = 0;     // bytes that are no frame (between, after)
  std::optional<uint32_t> tagFrames;  // frame count of a Xing/Info tag in the first frame
  std::optional<uint32_t> tagBytes;   // its byte count
  std::vector<uint8_t> tagSeekTable;  // its 100 seek table entries; empty when it has none
  QString tagName;                    // "Xing", "Info" or empty
};

// Walks the MPEG audio frames of a file from its start.
Mp3Scan ScanMp3(const QString& path);

// mp3val's warnings and errors, without its note that the file has no ID3/APE tags.
QStringList Mp3valFaults(const QString& path);

// Samples that ffmpeg decodes, as interleaved 16-bit samples of the given channel count.
std::vector<int16_t> DecodeMp3(const QString& path, int channels);
// Samples that ffmpeg's float decoder makes of the MP3, interleaved in its own channels, 1.0 full
// scale: what plays above full scale stays above it, as a player decodes before its output clips.
std::vector<float> DecodeMp3Float(const QString& path);
// Largest absolute sample value.
double SamplePeak(const std::vector<float>& samples);

// Root mean square of samples.
double Rms(const std::vector<int16_t>& samples);

}  // namespace velmo::test
