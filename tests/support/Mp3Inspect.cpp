/*
 * Reads MP3 files back for tests in three independent ways. ScanMp3 walks the raw bytes frame by
 * frame, then looks for a Xing/Info tag inside the first frame it found. Mp3valFaults and the
 * decoders run external programs instead, and SamplePeak and Rms reduce decoded samples to one
 * number. Failures come back as values, such as an unreadable scan or an empty sample list, so
 * callers have to check for them.
 */
#include "tests/support/Mp3Inspect.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmo::test {
namespace {

constexpr int kBitratesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
constexpr int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
constexpr int kRatesV1[4] = {44100, 48000, 32000, 0};

// Parses a Layer III frame header; nullopt when the bytes are none.
std::optional<Mp3Frame> ParseHeader(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  if (versionBits == 1 || ((h[1] >> 1) & 3) != 1 /* Layer III */) return std::nullopt;
  const int bitrateIndex = h[2] >> 4;
  const int rateIndex = (h[2] >> 2) & 3;
  // Index 0 (free format) and 15 give no bitrate to compute a size from, and rate index 3 is
  // reserved; refusing it also keeps the division below from dividing by zero.
  if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  const bool mpeg1 = versionBits == 3;
  Mp3Frame f;
  // MPEG-2 halves the MPEG-1 rates and 2.5 quarters them: 44100 becomes 22050 or 11025.
  f.sampleRate = kRatesV1[rateIndex] / (mpeg1 ? 1 : versionBits == 2 ? 2 : 4);
  f.bitrateKbps = (mpeg1 ? kBitratesV1 : kBitratesV2)[bitrateIndex];
  f.samples = mpeg1 ? 1152 : 576;
  const int padding = (h[2] >> 1) & 1;
  // The division drops the fraction: 128 kbps at 44100 Hz gives 417 bytes, or 418 with the padding
  // byte.
  f.size = (mpeg1 ? 144 : 72) * f.bitrateKbps * 1000 / f.sampleRate + padding;
  f.crc = (h[1] & 1) == 0;
  f.privateBit = h[2] & 1;
  f.channelMode = h[3] >> 6;
  f.copyright = (h[3] >> 3) & 1;
  f.original = (h[3] >> 2) & 1;
  return f;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Mp3Scan ScanMp3(const QString& path) {
  Mp3Scan scan;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return scan;
  const QByteArray data = file.readAll();
  scan.readable = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const int64_t size = data.size();

  int64_t pos = 0;
  if (size >= 10 && std::memcmp(bytes, "ID3", 3) == 0) {
    // The tag size has seven bits per byte and leaves out the 10-byte header and the optional
    // footer: size bytes 0, 0, 2, 1 mean 257, so the audio starts at 267.
    pos = 10 + ((int64_t{bytes[6]} << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]) +
          ((bytes[5] & 0x10) ? 10 : 0);
  }
  scan.audioStart = pos;
  while (pos + 4 <= size) {
    std::optional<Mp3Frame> frame = ParseHeader(bytes + pos);
    // A frame that would run past the end counts as unparsed too, so listed frames lie wholly in
    // the file. Moving on by a single byte finds the next header after foreign data.
    if (!frame || pos + frame->size > size) {
      ++scan.unparsedBytes;
      ++pos;
      continue;
    }
    frame->offset = pos;
    scan.frames.push_back(*frame);
    pos += frame->size;
  }
  scan.unparsedBytes += size - pos;

  if (!scan.frames.empty()) {
    const Mp3Frame& first = scan.frames.front();
    const bool mpeg1 = first.samples == 1152;
    const int sideInfo = first.channelMode == 3 ? (mpeg1 ? 17 : 9) : (mpeg1 ? 32 : 17);
    // The tag sits after the header, the optional CRC and the side information, whose size depends
    // on version and channels: 36 bytes into an MPEG-1 stereo frame without CRC, 21 into a mono
    // one.
    const int64_t at = first.offset + 4 + (first.crc ? 2 : 0) + sideInfo;
    const int64_t end = first.offset + first.size;
    // 12 bytes cover the name, the flags and one field, so the frame count below needs no bounds
    // check of its own.
    if (at + 12 <= end) {
      const QByteArray name = data.mid(at, 4);
      if (name == "Xing" || name == "Info") {
        scan.tagName = QString::fromLatin1(name);
        // The fields the flags name follow in this order: frames, bytes, seek table.
        const uint32_t flags = BigEndian32(bytes + at + 4);
        int64_t field = at + 8;
        if (flags & 1) scan.tagFrames = BigEndian32(bytes + field), field += 4;
        if ((flags & 2) && field + 4 <= end) scan.tagBytes = BigEndian32(bytes + field), field += 4;
        if ((flags & 4) && field + 100 <= end) scan.tagSeekTable.assign(bytes + field, bytes + field + 100);
      }
    }
  }
  return scan;
}

QStringList Mp3valFaults(const QString& path) {
  QByteArray out;
  // A failed run is returned as a fault, so a test that expects an empty list cannot pass without
  // mp3val's verdict.
  if (RunProgram("mp3val", {path}, &out) != 0) return {"mp3val did not run"};
  QStringList faults;
  for (const QByteArray& line : out.split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    if ((text.startsWith("WARNING") || text.startsWith("ERROR")) &&
        !text.contains("No supported tags in the file"))
      faults << text;
  }
  return faults;
}

namespace {

// ffmpeg's decode of the MP3 as raw samples of `format` (s16le, f32le) in `Sample`s.
template <typename Sample>
std::vector<Sample> FfmpegDecode(const QString& path, const QString& format, const QStringList& options = {}) {
  QProcess ffmpeg;
  // The options stand after the input, so ffmpeg applies them to the output. The raw bytes are
  // later copied unconverted, which needs a little-endian machine.
  ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-i", path, "-f", format} + options + QStringList{"-"});
  if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(120000)) return {};
  const QByteArray pcm = ffmpeg.readAllStandardOutput();
  std::vector<Sample> samples(static_cast<size_t>(pcm.size()) / sizeof(Sample));
  std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(Sample));
  return samples;
}

}  // namespace

std::vector<int16_t> DecodeMp3(const QString& path, int channels) {
  return FfmpegDecode<int16_t>(path, "s16le", {"-ac", QString::number(channels)});
}

std::vector<float> DecodeMp3Float(const QString& path) { return FfmpegDecode<float>(path, "f32le"); }

double SamplePeak(const std::vector<float>& samples) {
  double peak = 0;
  for (const float sample : samples) peak = std::max(peak, double(std::fabs(sample)));
  return peak;
}

double Rms(const std::vector<int16_t>& samples) {
  // Without samples the mean would be 0/0, so silence is reported instead.
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

}  // namespace velmo::test
