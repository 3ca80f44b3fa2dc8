// WMA sources converted to MP3 through the real library, LAME and a temporary file in a private
// temporary folder: durations, the one progress line, stops, failures and the lock.
#include "lame_enc/lame_enc.h"
#include "platform/com/ErrorText.h"
#include "platform/com/HResult.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WmaFixtures.h"
#include "tests/wma/WmaTestSupport.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/RunOnMainThread.h"
#include "velmo/wma/vindra.h"
#include "velmo/wma/wmaexmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <ebur128.h>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

using namespace velmo::test;

struct ProgressCall {
  uint64_t done;
  uint64_t total;
  const void* input;
  int output;
};

const void* const kNoInput = reinterpret_cast<const void*>(intptr_t(-1));

bool IsDecodeCall(const ProgressCall& call) { return call.output == -1 && call.input == kNoInput; }

EncoderSettings Cbr(uint32_t sampleRate, int32_t mode) {
  EncoderSettings settings = DefaultSettings;
  settings.dwSampleRate = sampleRate;
  settings.nMode = mode;
  settings.dwBitrate = 128;
  return settings;
}

class WmaConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BindVindra()) << WmaUnavailableReason().toStdString();
    registry_.createSettingsKey(logFolder_.path());
  }
  void TearDown() override {
    // Nothing of ours stays in the temporary folder, and no descriptor still refers to it.
    EXPECT_TRUE(temp_.entries().isEmpty()) << temp_.entries().join(' ').toStdString();
    for (const OpenDescriptor& open : OpenDescriptors())
      EXPECT_FALSE(open.target.startsWith(temp_.path())) << open.target.toStdString();
  }

  int OpenOutput(const QString& name = "out.mp3") {
    mp3Path_ = out_.filePath(name);
    const int fd = open(QFile::encodeName(mp3Path_).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    return fd;
  }

  // Converts into mp3Path_ and closes it, recording every progress call.
  // True when the conversion ended Completed; its outcome stays in outcome_.
  bool Convert(const QString& wma, const EncoderSettings& settings,
               std::function<bool(const ProgressCall&)> cancelAt = {}) {
    const int mp3 = OpenOutput();
    outcome_ = ConvertWmaToMp3(
        wma, mp3,
        [&](uint64_t done, uint64_t total, const void* input, int output, bool& cancel) {
          calls_.push_back({done, total, input, output});
          if (cancelAt && cancelAt(calls_.back())) cancel = true;
        },
        settings);
    close(mp3);
    return outcome_.isCompleted();
  }

  QString Log() const {
    QFile log(LogFilePath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  ScopedRegistry registry_;
  QTemporaryDir logFolder_;
  QTemporaryDir out_;
  ScopedTempFolder temp_;
  RecordingPrompts prompts_;
  QString mp3Path_;
  std::vector<ProgressCall> calls_;
  EncodeOutcome outcome_;
};

TEST_F(WmaConversion, MonoAndStereoKeepTheirDurationInEveryChannelMode) {
  const QString sources[] = {WmaFixture(44100, 2, 6.5), WmaFixture(22050, 1, 4.5)};
  for (const QString& wma : sources) {
    const double seconds = ProbeDuration(wma);
    for (const int32_t mode :
         {BE_MP3_MODE_STEREO, BE_MP3_MODE_JSTEREO, BE_MP3_MODE_DUALCHANNEL, BE_MP3_MODE_MONO}) {
      SCOPED_TRACE(wma.toStdString() + " mode " + std::to_string(mode));
      ASSERT_TRUE(Convert(wma, Cbr(GetWmaSampleRate(wma), mode)));
      EXPECT_NEAR(ProbeDuration(mp3Path_), seconds, 0.2);
    }
  }
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
}

// The MP3 made from the temporary file (here mixed to mono) is measured as it plays: what
// libebur128 reads from ffmpeg's gapless decoding of the MP3.
TEST_F(WmaConversion, LoudnessIsMeasuredOnTheMp3AsItPlays) {
  const QString wma = WmaFixture(44100, 2, 3.0);
  const int mp3 = OpenOutput();
  LoudnessMeter meter;
  ASSERT_TRUE(ConvertWmaToMp3(wma, mp3, {}, Cbr(44100, BE_MP3_MODE_MONO), &meter).isCompleted());
  close(mp3);
  const ReplayGain measured = MeasureTrack({&meter});
  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3Path_).constData()), BE_ERR_SUCCESSFUL);

  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", mp3Path_, "-f", "s16le", "-"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  const QByteArray pcm = ffmpeg.readAllStandardOutput();
  ebur128_state* reference = ebur128_init(1, 44100, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  ebur128_add_frames_short(reference, reinterpret_cast<const int16_t*>(pcm.constData()), size_t(pcm.size()) / 2);
  double loudness = 0, peak = 0;
  ebur128_loudness_global(reference, &loudness);
  ebur128_sample_peak(reference, 0, &peak);
  ebur128_destroy(&reference);
  EXPECT_NEAR(measured.loudness, loudness, 0.02);
  EXPECT_NEAR(measured.peak, peak, 0.002);
}

TEST_F(WmaConversion, TwoMinutesOfStereoMakeOneRisingProgressLine) {
  const QString wma = WmaFixture(44100, 2, 120.5);
  const uint64_t expected = GetWmaPcmSize(wma);
  QString temporaryName;
  QByteArray header;
  qint64 temporarySize = -1;
  // The temporary file as the conversion holds it, seen through its descriptor.
  auto inspectTemporary = [&](bool readHeader) {
    for (const OpenDescriptor& open : OpenDescriptors()) {
      if (!open.target.startsWith(temp_.path() + '/')) continue;
      temporaryName = open.target;
      if (!readHeader) return;
      header.resize(44);
      ASSERT_EQ(pread(open.fd, header.data(), 44, 0), 44);
      struct stat st {};
      ASSERT_EQ(fstat(open.fd, &st), 0);
      temporarySize = st.st_size;
    }
  };
  const bool converted = Convert(wma, Cbr(44100, BE_MP3_MODE_JSTEREO), [&](const ProgressCall& c) {
    const bool first =
        calls_.size() == 1 || IsDecodeCall(calls_[calls_.size() - 2]) != IsDecodeCall(c);
    if (first) inspectTemporary(!IsDecodeCall(c));
    return false;
  });
  ASSERT_TRUE(converted);
  EXPECT_NEAR(ProbeDuration(mp3Path_), ProbeDuration(wma), 0.2);

  // Created in the temporary folder under a random name, and already gone from it.
  EXPECT_TRUE(
      temporaryName.contains(QRegularExpression("/velmo[A-Za-z0-9]{6}\\.tmp \\(deleted\\)$")))
      << temporaryName.toStdString();

  // Decoding first, then encoding; done never goes back.
  ASSERT_FALSE(calls_.empty());
  size_t decodeCalls = 0;
  while (decodeCalls < calls_.size() && IsDecodeCall(calls_[decodeCalls])) ++decodeCalls;
  ASSERT_GT(decodeCalls, 0u);
  ASSERT_LT(decodeCalls, calls_.size());
  for (size_t i = 0; i < calls_.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_GE(calls_[i].done, calls_[i - 1].done);
    }
    EXPECT_LE(calls_[i].done, calls_[i].total);
    if (i < decodeCalls) {
      EXPECT_EQ(calls_[i].total, expected);
    } else {
      EXPECT_FALSE(IsDecodeCall(calls_[i]));
      EXPECT_EQ(calls_[i].total, calls_[decodeCalls].total);
    }
  }
  // The encode phase encodes every decoded byte: its total is what the header says.
  const uint64_t decoded = calls_[decodeCalls].total;
  EXPECT_NEAR(double(decoded), double(expected), 44100.0 * 4 * 1.1);
  EXPECT_GE(calls_[decodeCalls].done, decoded / 2);
  EXPECT_GT(calls_.back().done, decoded * 9 / 10);

  ASSERT_EQ(header.size(), 44);
  EXPECT_EQ(header.left(4), "RIFF");
  EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
  const auto le16 = [&](int at) {
    return uint16_t(uint8_t(header[at]) | uint8_t(header[at + 1]) << 8);
  };
  const auto le32 = [&](int at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
  EXPECT_EQ(le16(20), 1);
  EXPECT_EQ(le16(22), 2);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le16(34), 16);
  EXPECT_EQ(header.mid(36, 4), "data");
  EXPECT_EQ(le32(40), decoded);
  EXPECT_EQ(uint64_t(temporarySize), 44 + decoded);
}

TEST_F(WmaConversion, AStopDuringDecodingSkipsTheEncodePhase) {
  const QString wma = WmaFixture(44100, 2, 6.5);
  EXPECT_FALSE(
      Convert(wma, Cbr(44100, BE_MP3_MODE_STEREO), [](const ProgressCall&) { return true; }));
  ASSERT_FALSE(calls_.empty());
  for (const ProgressCall& call : calls_) EXPECT_TRUE(IsDecodeCall(call));
  // The report that saw the stop, and the one that follows it.
  EXPECT_EQ(calls_.size(), 2u);
  EXPECT_EQ(QFileInfo(mp3Path_).size(), 0);
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
}

TEST_F(WmaConversion, AStopDuringEncodingEndsTheMp3Early) {
  const QString wma = WmaFixture(44100, 2, 6.5);
  EXPECT_FALSE(Convert(wma, Cbr(44100, BE_MP3_MODE_STEREO),
                       [](const ProgressCall& c) { return !IsDecodeCall(c); }));
  const double seconds = ProbeDuration(mp3Path_);
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, ProbeDuration(wma) - 1);
}

TEST_F(WmaConversion, TheMp3IsReadyForItsVbrHeader) {
  const QString wma = WmaFixture(44100, 2, 6.5);
  EncoderSettings settings = Cbr(44100, BE_MP3_MODE_JSTEREO);
  settings.bEnableVBR = settings.bWriteVBRHeader = kRecordTrue;
  settings.nVBRQuality = 4;
  settings.dwBitrate = 64;
  settings.dwMaxBitrate = 256;
  ASSERT_TRUE(Convert(wma, settings));
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(mp3Path_).constData()), BE_ERR_SUCCESSFUL);
  EXPECT_NEAR(ProbeDuration(mp3Path_), ProbeDuration(wma), 0.2);
}

TEST_F(WmaConversion, AFailedEncodeRaisesAndLeavesNoTemporaryFile) {
  const QString wma = WmaFixture(44100, 2, 6.5);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_THROW(ConvertWmaToMp3(wma, full, {}, Cbr(44100, BE_MP3_MODE_STEREO)), Exception);
  close(full);
}

TEST_F(WmaConversion, AFullTemporaryDiskIsReportedAndFailsTheJob) {
  const TinyMount tiny(temp_.path(), 64);
  if (!tiny.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.error().toStdString();
  const QString wma = WmaFixture(44100, 2, 6.5);
  EXPECT_FALSE(Convert(wma, Cbr(44100, BE_MP3_MODE_STEREO)));
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(Log(), wma + ": Exception: Cannot write the temporary file: " +
                       QString::fromLocal8Bit(strerror(ENOSPC)) + "\r\n");
  // Nothing was encoded from the shortened file, and its space is free again.
  EXPECT_EQ(QFileInfo(mp3Path_).size(), 0);
  EXPECT_EQ(tiny.usedBytes(), 0);
}

TEST_F(WmaConversion, AMissingTemporaryFolderIsReportedAndFailsTheJob) {
  const QString wma = WmaFixture(22050, 1, 1.5);
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp_.path() + "/missing"));
  EXPECT_FALSE(Convert(wma, Cbr(22050, BE_MP3_MODE_MONO)));
  qputenv("TMPDIR", previous);
  // The failure is the caller's to report, with this text.
  EXPECT_EQ(outcome_.end, EncodeOutcome::Failed);
  EXPECT_TRUE(outcome_.reason.startsWith("Exception: Cannot create a temporary file in " + temp_.path() +
                                         "/missing: "))
      << outcome_.reason.toStdString();
  EXPECT_EQ(prompts_.count("askYesNo"), 0);
  EXPECT_TRUE(calls_.empty());
}

// An MP3 of no sound is no file a player reads: the failure is reported by the file's name, once.
TEST_F(WmaConversion, AnUnreadableSourceIsReportedByNameAndGivesNoMp3) {
  const QString missing = out_.filePath("missing.wma");
  EXPECT_FALSE(Convert(missing, Cbr(44100, BE_MP3_MODE_STEREO)));
  EXPECT_EQ(outcome_.end, EncodeOutcome::Failed);
  EXPECT_TRUE(outcome_.reason.isEmpty());
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(Log(), missing + ": EOleSysError: " + QString::fromStdString(ComErrorText(HRESULT(0x80070002))) +
                       "\r\n");
  for (const ProgressCall& call : calls_) EXPECT_FALSE(IsDecodeCall(call));
  EXPECT_EQ(QFileInfo(mp3Path_).size(), 0);
}

// A damaged or cut file gives the MP3 of what was decoded, but the job is not a whole one.
TEST_F(WmaConversion, ADecodingThatEndsWithAnErrorKeepsItsMp3AndIsIncomplete) {
  const QString tone = WmaFixture(44100, 2, 6.5);
  const QString cut = TruncatedCopy(tone, QFileInfo(tone).size() / 2);
  EXPECT_FALSE(Convert(cut, Cbr(44100, BE_MP3_MODE_STEREO)));
  EXPECT_EQ(outcome_.end, EncodeOutcome::Incomplete);
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_TRUE(Log().startsWith(cut + ": EOleSysError: ")) << Log().toStdString();
  EXPECT_NEAR(ProbeDuration(mp3Path_), 3.25, 0.5);
}

// A file cut between two packets looks whole to the demuxer; the header's packet count says not.
TEST_F(WmaConversion, AFileCutOnAPacketBoundaryIsIncomplete) {
  const QString tone = WmaFixture(44100, 2, 20.5);  // some 55 packets
  constexpr qint64 kPacket = 3200;  // the ffmpeg muxer's packet size
  for (const int packets : {1, 5, 20}) {
    SCOPED_TRACE(packets);
    const QString cut = TruncatedCopy(tone, AsfFirstPacketOffset(tone) + packets * kPacket);
    EXPECT_FALSE(Convert(cut, Cbr(44100, BE_MP3_MODE_STEREO)));
    EXPECT_EQ(outcome_.end, EncodeOutcome::Incomplete);
  }
}

TEST_F(WmaConversion, DecodingWritesExactlyTheLibrarysSamples) {
  const QString wma = WmaFixture(22050, 1, 4.5);
  const QString raw = out_.filePath("decoded.raw");
  const int fd =
      open(QFile::encodeName(raw).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(DecodeWmaToFile(wma, fd, nullptr), WmaDecodeEnd::Completed);
  close(fd);
  QByteArray reference;
  const QString referencePath = out_.filePath("reference.raw");
  ASSERT_EQ(
      RunProgram("ffmpeg",
                 {"-v", "error", "-i", wma, "-f", "s16le", "-c:a", "pcm_s16le", referencePath},
                 &reference),
      0)
      << reference.toStdString();
  QFile decoded(raw), expected(referencePath);
  ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  const QByteArray bytes = decoded.readAll();
  EXPECT_EQ(uint64_t(bytes.size()), ConversionState().DecodedBytes);
  EXPECT_TRUE(bytes == expected.readAll()) << bytes.size() << " bytes";
}

// A sequence on the main thread waits while a conversion on another thread holds the library, and
// meanwhile serves the events through which that thread waits for the main thread.
TEST(WmaSequenceLock, TheMainThreadWaitsAndServesTheHoldingThread) {
  std::atomic<bool> held{false}, released{false}, served{false};
  std::thread worker([&] {
    const WmaSequenceLock lock;
    held = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!served && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
  });
  while (!held) std::this_thread::yield();
  {
    const WmaSequenceLock lock;
    EXPECT_TRUE(released);
    EXPECT_TRUE(served);
  }
  worker.join();
}

TEST_F(WmaConversion, QueriesDuringAConversionOnAnotherThreadAreSafe) {
  const QString wma = WmaFixture(44100, 2, 20.5);
  const QString queried = WmaFixture(22050, 1, 4.5);
  std::atomic<bool> finished{false};
  bool converted = false;
  int shown = 0;
  const int mp3 = OpenOutput();
  std::thread encoder([&] {
    // Each report waits for the main thread, as the encoder thread's progress display does.
    converted = ConvertWmaToMp3(
        wma, mp3,
        [&](uint64_t, uint64_t, const void*, int, bool&) { RunOnMainThread([&] { ++shown; }); },
        Cbr(44100, BE_MP3_MODE_JSTEREO)).isCompleted();
    finished = true;
  });
  int queries = 0;
  while (!finished) {
    EXPECT_EQ(GetWmaSampleRate(queried), 22050u);
    EXPECT_EQ(GetWmaPcmSize(queried), 4u * 22050 * 2);
    ++queries;
    QCoreApplication::processEvents();
  }
  encoder.join();
  close(mp3);
  EXPECT_TRUE(converted);
  EXPECT_GT(queries, 0);
  EXPECT_GT(shown, 0);
  EXPECT_NEAR(ProbeDuration(mp3Path_), ProbeDuration(wma), 0.2);
}

}  // namespace
}  // namespace velmo
