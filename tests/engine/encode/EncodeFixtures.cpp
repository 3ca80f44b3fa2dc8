/*
 * Runs whole encodes on real files and checks the MP3s that result. The settings builders start
 * from DefaultSettings, and their records go to EncodeSoundFile, which drives EncodeSndFile on a
 * libsndfile handle, or to EncodedThroughTheInterface, which drives EncodePcmSource on a
 * PcmSource. A ProgressLog can watch the first of these and stop it. The Expect helpers read the
 * finished file again and report through GoogleTest, so they belong after the encode has closed
 * its output.
 */
#include "tests/engine/encode/EncodeFixtures.h"

#include "lame_enc/lame_enc.h"

#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>

namespace velmo::test {

namespace {
// Samples LAME puts ahead of the audio (encoder delay and the decoder's MDCT overlap).
constexpr int64_t kLameDelaySamples = 1105;
}  // namespace

EncoderSettings CbrSettings(uint32_t sampleRate, int32_t mode, uint32_t kbps) {
  EncoderSettings s = DefaultSettings;
  s.dwSampleRate = sampleRate;
  s.nMode = mode;
  s.dwBitrate = kbps;
  return s;
}

EncoderSettings VbrSettings(uint32_t sampleRate, int32_t quality, uint32_t minKbps,
                            uint32_t maxKbps, int32_t mode) {
  // The lower limit travels in dwBitrate, the field that holds the fixed rate of a CBR record.
  EncoderSettings s = CbrSettings(sampleRate, mode, minKbps);
  s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue;
  s.nVBRQuality = quality;
  s.dwMaxBitrate = maxKbps;
  return s;
}

// The callback keeps a pointer to this log, so the log must stay alive and in place while the
// encode runs.
TEncodeProgressEvent ProgressLog::event() {
  return [this](uint64_t done, uint64_t total, const void* input, int output, bool& cancel) {
    struct stat status {};
    const int64_t size = ::fstat(output, &status) == 0 ? int64_t(status.st_size) : -1;
    calls.push_back({done, total, input, output, size});
    // The call just recorded is counted, so cancelAt 1 stops at the first report, and 0 never
    // matches.
    if (calls.size() == cancelAt) cancel = true;
  };
}

SoundFileEncode EncodeSoundFile(const QString& source, const QString& mp3,
                              const EncoderSettings& settings, ProgressLog* progress,
                              const std::function<void(SF_INFO&)>& adjust) {
  SoundFileEncode outcome;
  SNDFILE* file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &outcome.info);
  if (!file) {
    ADD_FAILURE() << "sf_open: " << sf_strerror(nullptr);
    return outcome;
  }
  const int output = ::open(QFile::encodeName(mp3).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // adjust changes a copy, so outcome.info keeps what libsndfile read from the file.
  SF_INFO info = outcome.info;
  if (adjust) adjust(info);
  try {
    const velmo::EncodeOutcome end =
        EncodeSndFile(file, output, info, settings, progress ? progress->event() : TEncodeProgressEvent{});
    outcome.result = end.isCompleted();
    outcome.failure = end.reason;
  } catch (...) {
    // Both handles are released before the exception goes on to the test.
    sf_close(file);
    ::close(output);
    throw;
  }
  outcome.positionAfter = sf_seek(file, 0, SEEK_CUR);
  sf_close(file);
  ::close(output);
  // The tag frame is completed by file name, after the descriptor is closed. The return code is
  // dropped here, so a test that depends on it makes the call again.
  beWriteVBRHeader(QFile::encodeName(mp3).constData());
  return outcome;
}

void WritePcmInput(const QString& path, int channels, int sampleRate, int64_t frames) {
  QByteArray data(44, '\0');
  auto put16 = [&](int at, uint32_t v) {
    data[at] = char(v & 0xFF);
    data[at + 1] = char(v >> 8 & 0xFF);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  const uint32_t bytes = uint32_t(frames * channels * 2);
  data.replace(0, 4, "RIFF");
  put32(4, 36 + bytes);
  data.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put16(20, 1);
  put16(22, uint32_t(channels));
  put32(24, uint32_t(sampleRate));
  put32(28, uint32_t(sampleRate * channels * 2));
  put16(32, uint32_t(channels * 2));
  put16(34, 16);
  data.replace(36, 4, "data");
  put32(40, bytes);
  data.reserve(44 + int(bytes));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const auto s = int16_t(12000 * std::sin(2 * M_PI * (440.0 + 110 * c) * double(i) / sampleRate));
      data.append(char(s & 0xFF)).append(char(s >> 8 & 0xFF));
    }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

void ExpectDurationOf(const QString& mp3, int64_t sourceFrames, int sourceRate) {
  const Mp3Scan scan = ScanMp3(mp3);
  ASSERT_FALSE(scan.frames.empty()) << mp3.toStdString();
  // The last frame is measured, since the first may be LAME's tag frame.
  const int outRate = scan.frames.back().sampleRate;
  const int64_t frameSamples = scan.frames.back().samples;
  const int64_t outSamples = sourceFrames * outRate / sourceRate;
  // Rounds up to whole frames: 88200 samples at 44100 Hz give (88200 + 1105 + 1151) / 1152 = 78
  // frames, or about 2.038 s.
  const int64_t frames = (outSamples + kLameDelaySamples + frameSamples - 1) / frameSamples;
  const double expected = double(frames * frameSamples) / outRate;
  const double frame = double(frameSamples) / outRate;
  // ffprobe prints whole microseconds, so a duration one frame off may be a hair more than that.
  EXPECT_NEAR(ProbeDuration(mp3), expected, frame + 1e-6)
      << "source " << double(sourceFrames) / sourceRate << " s";
}

void ExpectValidMp3(const QString& mp3) {
  const QStringList faults = Mp3valFaults(mp3);
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  const Mp3Scan scan = ScanMp3(mp3);
  EXPECT_FALSE(scan.frames.empty());
  EXPECT_EQ(scan.unparsedBytes, 0);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
  return file.readAll();
}

QByteArray EncodedThroughTheInterface(const QString& source, const QString& mp3, const EncoderSettings& settings) {
  Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(source, ChooseSourceReader(source, false));
  EXPECT_TRUE(opened) << qPrintable(opened.reason());
  // Returns before the output is opened, so a file already at mp3 is left as it was.
  if (!opened) return {};
  const int fd = ::open(QFile::encodeName(mp3).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // No beWriteVBRHeader call follows, so the bytes read back are as EncodePcmSource left them.
  const EncodeOutcome outcome = EncodePcmSource(**opened, fd, settings, {});
  ::close(fd);
  EXPECT_TRUE(outcome.isCompleted()) << qPrintable(outcome.reason);
  return FileBytes(mp3);
}

}  // namespace velmo::test
