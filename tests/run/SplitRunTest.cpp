// A long source in a run: split over the threads that would otherwise wait, joined into one MP3
// that real decoders read whole, shown as one job, stopped and failed as one job.
#include "tests/engine/split/SplitFixtures.h"
#include "tests/run/RunToEnd.h"
#include "tests/support/FolderFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/run/MirrorRecord.h"
#include "velmo/tags/SourceRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LongSourceRun : public FolderTest {
 protected:
  static constexpr int kRate = 8000;  // the cheapest rate LAME takes: the encodes stay short
  static constexpr double kSeconds = 301;  // just long enough to be split

  void SetUp() override {
    FolderTest::SetUp();
    source_ = Path("long.flac");
    WriteSignal(source_, Signal::Mixed, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 1, kSeconds);
  }
  bool Run(int jobsAtOnce, bool splitLong, const QString& destination, bool replayGain = false,
           const EncoderSettings& settings = DefaultSettings) {
    JobRecord job;
    job.Source = source_;
    job.Destination = destination;
    job.SampleRate = rate_;
    job.Settings = settings;
    RunOptions options;
    options.JobsAtOnce = jobsAtOnce;
    options.SplitLong = splitLong;
    options.ReplayGain = replayGain;
    return RunToEnd(run_, {job}, options);
  }
  const JobStatus& Status() const { return run_.Jobs().at(0).Status; }

  class Display final : public RunDisplay {
   public:
    void ShowRunStart(bool) override {}
    void ShowProgress(const RunProgress& progress) override {
      if (progress.PieceIndex >= 0) pieceThreads.insert(progress.Worker);
      // What the row and the current-job bar show: the job's bytes, never more than its total.
      EXPECT_LE(progress.BytesDone, progress.BytesTotal);
      if (onProgress) onProgress(progress);
    }
    void ShowRunEnd() override {}
    QSet<const void*> pieceThreads;
    std::function<void(const RunProgress&)> onProgress;
  };

  QString source_;
  int rate_ = kRate;
  Display display_;
  EncodeRun run_{display_};
};

TEST_F(LongSourceRun, ALongSourceAloneIsEncodedByEveryThreadIntoOneWholeMp3) {
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", source_, "-c", "copy", "-metadata",
                                  "title=Night Concert", Path("tagged.flac")}),
            0);
  ASSERT_TRUE(QFile::remove(source_) && QFile::rename(Path("tagged.flac"), source_));
  const QString mp3 = Path("long.mp3");
  // Each piece's display shows the whole job, as its row does.
  display_.onProgress = [&](const RunProgress& progress) {
    EXPECT_EQ(progress.BytesDone, Status().bytesDone);
    EXPECT_EQ(progress.BytesTotal, Status().bytesTotal);
  };
  EXPECT_TRUE(Run(4, true, mp3));

  EXPECT_GE(display_.pieceThreads.size(), 2) << "the threads shared the job";
  EXPECT_EQ(Status().end, JobStatus::Completed);
  const uint64_t bytes = SoundFile(source_).pcmBytes();
  EXPECT_EQ(Status().bytesDone, bytes);
  EXPECT_EQ(run_.OverallPosition(), run_.TotalBytes());
  EXPECT_EQ(run_.Counts().encoded, 1);
  const QByteArray written = Bytes(mp3);
  EXPECT_TRUE(written.startsWith("ID3")) << "the source's tag comes first";
  QByteArray title;
  RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1:nk=1", mp3}, &title);
  EXPECT_EQ(title.trimmed(), "Night Concert");
  EXPECT_EQ(DecoderComplaints(mp3), QStringList());
  EXPECT_EQ(Mp3valFaults(mp3), QStringList());
  EXPECT_EQ(int64_t(DecodeAt(mp3, 1, kRate).size()), int64_t(kSeconds * kRate)) << "gapless: the source's length";
  EXPECT_EQ(QDir(Path("")).entryList(QDir::Files), (QStringList{"long.flac", "long.mp3"})) << "no piece file is left";
}

// Noise keeps the pieces' encoders from agreeing on their bit reservoirs at a seam (pink noise at
// 44.1 kHz never lets them); whether the pieces join or the source is encoded whole again, the job
// ends with its MP3 whole, clean and gapless, as 576-sample frames (22.05 kHz, 8 kHz) do too.
TEST_F(LongSourceRun, NoiseSplitOverTwoThreadsEndsInOneCleanGaplessMp3) {
  const struct {
    const char* name;
    Signal signal;
    int rate, channels;
    bool bySox = false;  // sox's pink noise (repeatable), whose pieces never join at a seam
  } cases[] = {
      {"sox pink 44.1 kHz stereo", Signal::PinkNoise, 44100, 2, true},
      {"pink 44.1 kHz stereo", Signal::PinkNoise, 44100, 2},
      {"white 44.1 kHz stereo", Signal::Noise, 44100, 2},
      {"pink 22.05 kHz stereo", Signal::PinkNoise, 22050, 2},
      {"pink 8 kHz mono", Signal::PinkNoise, 8000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source_ = Path("noise.wav");
    rate_ = c.rate;
    if (c.bySox)
      ASSERT_EQ(RunProgram("sox", {"-R", "-n", "-r", QString::number(c.rate), "-c", QString::number(c.channels), "-b",
                                   "16", source_, "synth", QString::number(kSeconds), "pinknoise", "vol", "0.3"}),
                0);
    else
      WriteSignal(source_, c.signal, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels, kSeconds);
    const QString mp3 = Path("noise.mp3");
    // What the command line's `-b 128` gives (joint stereo, LAME's own quality): sox's pink noise
    // at 44.1 kHz never finds a seam there, so that case is encoded whole.
    EncoderSettings settings = DefaultSettings;
    settings.bEnableVBR = 0;
    settings.dwBitrate = 128;
    settings.nMode = c.channels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
    settings.nPreset = LQP_NOPRESET;
    display_.pieceThreads.clear();
    EXPECT_TRUE(Run(2, true, mp3, false, settings));

    EXPECT_EQ(display_.pieceThreads.size(), 2) << "the threads shared the job";
    EXPECT_EQ(Status().end, JobStatus::Completed) << Status().failure.toStdString();
    EXPECT_EQ(run_.Counts().encoded, 1);
    EXPECT_EQ(run_.OverallPosition(), run_.TotalBytes());
    EXPECT_EQ(DecoderComplaints(mp3), QStringList());
    EXPECT_EQ(Mp3valFaults(mp3), QStringList());
    EXPECT_EQ(int64_t(DecodeAt(mp3, c.channels, c.rate).size()), int64_t(kSeconds * c.rate) * c.channels)
        << "gapless: the source's length";
    ASSERT_TRUE(QFile::remove(mp3) && QFile::remove(source_));
  }
}

// An ALAC file seeks exactly: five minutes of it are split as the FLAC it was made from is, into
// the same audio, gapless to the frame.
TEST_F(LongSourceRun, ALongAlacSourceIsSplitIntoTheAudioOfItsFlac) {
  EXPECT_TRUE(Run(4, true, Path("flac.mp3")));
  const QString alac = Path("long.m4a");
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", source_, "-c:a", "alac", alac}), 0);
  source_ = alac;
  display_.pieceThreads.clear();
  EXPECT_TRUE(Run(4, true, Path("alac.mp3")));

  EXPECT_GE(display_.pieceThreads.size(), 2) << "the threads shared the job";
  EXPECT_EQ(Status().end, JobStatus::Completed) << Status().failure.toStdString();
  EXPECT_EQ(DecoderComplaints(Path("alac.mp3")), QStringList());
  const std::vector<int16_t> decoded = DecodeAt(Path("alac.mp3"), 1, kRate);
  EXPECT_EQ(int64_t(decoded.size()), int64_t(kSeconds * kRate)) << "gapless: the source's length";
  EXPECT_TRUE(decoded == DecodeAt(Path("flac.mp3"), 1, kRate));
}

// Five minutes of the source's own rate is long enough to split, one frame less is not. The run is
// stopped at its first report, which already tells whether pieces or the whole job are encoded.
TEST_F(LongSourceRun, FiveMinutesToTheFrameAreSplitAndOneFrameLessIsNot) {
  for (const int rate : {44100, 48000}) {
    for (const int64_t frames : {kSplitMinimumSeconds * rate, kSplitMinimumSeconds * rate - 1}) {
      const bool split = frames == kSplitMinimumSeconds * rate;
      const QString source = Path(QStringLiteral("%1-%2.wav").arg(rate).arg(frames));
      WriteSignal(source, Signal::Silence, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, double(frames) / rate);
      ASSERT_EQ(SoundFile(source).info().frames, frames);
      JobRecord job;
      job.Source = source;
      job.Destination = Path("boundary.mp3");
      job.SampleRate = uint32_t(rate);
      job.Settings = DefaultSettings;
      RunOptions options;
      options.JobsAtOnce = 2;
      display_.pieceThreads.clear();
      bool reported = false;
      display_.onProgress = [&](const RunProgress&) {
        if (!std::exchange(reported, true)) run_.Stop();
      };
      EXPECT_FALSE(RunToEnd(run_, {job}, options));
      EXPECT_TRUE(reported) << frames << " frames at " << rate << " Hz";
      EXPECT_EQ(!display_.pieceThreads.isEmpty(), split) << frames << " frames at " << rate << " Hz";
      QFile::remove(source);
    }
  }
}

TEST_F(LongSourceRun, OneJobAtATimeAndSplittingTurnedOffEncodeItWholeToTheSameBytes) {
  EXPECT_TRUE(Run(1, true, Path("one.mp3")));
  EXPECT_TRUE(Run(4, false, Path("off.mp3")));
  EXPECT_TRUE(display_.pieceThreads.isEmpty());
  EXPECT_FALSE(Bytes(Path("one.mp3")).isEmpty());
  EXPECT_TRUE(Bytes(Path("one.mp3")) == Bytes(Path("off.mp3")));
}

TEST_F(LongSourceRun, ThePiecesMeasureTheTracksLoudnessAsTheWholeEncodeDoes) {
  // Quiet for most of its length, loud at its end: every piece's share counts.
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-b", "16", "-c", "1", Path("quiet.wav"), "synth", "200", "pinknoise", "vol", "0.05"}), 0);
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-b", "16", "-c", "1", Path("loud.wav"), "synth", "101", "pinknoise", "vol", "0.5"}), 0);
  ASSERT_EQ(RunProgram("sox", {Path("quiet.wav"), Path("loud.wav"), source_}), 0);
  EXPECT_TRUE(Run(4, true, Path("split.mp3"), true));
  EXPECT_FALSE(display_.pieceThreads.isEmpty());
  EXPECT_TRUE(Run(4, false, Path("whole.mp3"), true));
  const auto split = UserTexts(Path("split.mp3"));
  const auto whole = UserTexts(Path("whole.mp3"));
  ASSERT_EQ(split.count("REPLAYGAIN_TRACK_GAIN"), 1u) << "the split job has its track gain";
  ASSERT_EQ(whole.count("REPLAYGAIN_TRACK_GAIN"), 1u);
  EXPECT_NEAR(split.at("REPLAYGAIN_TRACK_GAIN").section(' ', 0, 0).toDouble(),
              whole.at("REPLAYGAIN_TRACK_GAIN").section(' ', 0, 0).toDouble(), 0.02);
  EXPECT_EQ(split.at("REPLAYGAIN_TRACK_PEAK"), whole.at("REPLAYGAIN_TRACK_PEAK")) << "every sample was measured";
  EXPECT_EQ(split.count("REPLAYGAIN_ALBUM_GAIN"), 1u);
  EXPECT_EQ(DecoderComplaints(Path("split.mp3")), QStringList());
}

TEST_F(LongSourceRun, InPiecesAsWholeTheMp3InADestinationRecordsTheSourcesDigest) {
  struct Case {
    const char* what;
    int jobsAtOnce;
    bool inPieces;
  };
  for (const Case c : {Case{"in pieces", 4, true}, Case{"whole", 1, false}}) {
    const QString destination = Path(QStringLiteral("out-%1").arg(c.jobsAtOnce));
    JobRecord job;
    job.Source = source_;
    job.Destination = destination + "/long.mp3";
    job.SampleRate = rate_;
    job.Settings = DefaultSettings;
    RunOptions options;
    options.JobsAtOnce = c.jobsAtOnce;
    options.SplitLong = true;
    options.DestinationFolder = destination;
    display_.pieceThreads.clear();
    ASSERT_TRUE(RunToEnd(run_, {job}, options)) << c.what;
    EXPECT_EQ(!display_.pieceThreads.isEmpty(), c.inPieces) << c.what;
    const std::optional<SourceRecord> record = ReadSourceRecord(destination + "/long.mp3");
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(record->contentDigest.size(), 32) << c.what;
    EXPECT_EQ(record->contentDigest, ContentDigest(source_)) << c.what;
  }
}

TEST_F(LongSourceRun, AStopEndsEveryPieceAndKeepsTheEarlierMp3) {
  const QString mp3 = Path("long.mp3");
  {
    QFile earlier(mp3);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier MP3");
  }
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.PieceIndex >= 0 && progress.BytesDone > 0) run_.Stop();
  };
  EXPECT_FALSE(Run(4, true, mp3));

  EXPECT_FALSE(display_.pieceThreads.isEmpty());
  EXPECT_EQ(Status().end, JobStatus::Stopped);
  EXPECT_EQ(run_.Counts().stopped, 1);
  EXPECT_EQ(Bytes(mp3), QByteArray("the earlier MP3"));
  EXPECT_EQ(QDir(Path("")).entryList(QDir::Files), (QStringList{"long.flac", "long.mp3"}));
  EXPECT_EQ(prompts_.count("askYesNo"), 0) << "a stop is no failure";
}

TEST_F(LongSourceRun, APieceThatFailsFailsTheJobOnceAndWritesNoMp3) {
  // The source loses its second half once the pieces have begun: the later pieces cannot read it.
  bool cut = false;
  display_.onProgress = [&](const RunProgress& progress) {
    if (progress.PieceIndex < 0 || cut) return;
    cut = true;
    QFile file(source_);
    ASSERT_TRUE(file.resize(file.size() / 2));
  };
  EXPECT_FALSE(Run(4, true, Path("long.mp3")));

  EXPECT_EQ(Status().end, JobStatus::Failed);
  EXPECT_TRUE(Status().failure.startsWith(source_ + ": ")) << Status().failure.toStdString();
  EXPECT_EQ(run_.Counts().failed, 1);
  EXPECT_EQ(prompts_.count("askYesNo"), 1) << "one report for the job";
  EXPECT_EQ(Log().count(source_), 1) << Log().toStdString();
  EXPECT_EQ(QDir(Path("")).entryList(QDir::Files).filter(".mp3"), QStringList());
}

// The scan found the long source in lib/shared/d; since then that folder was swapped for a link to
// a folder outside the library holding a file of the same length. Neither the whole job nor any
// of its pieces reads through the link: the job fails once and no MP3 is made.
TEST_F(LongSourceRun, AScanFolderSwappedForALinkIsReadByNoPiece) {
  ASSERT_TRUE(QDir().mkpath(Path("lib/shared/d")) && QDir().mkpath(Path("outside")));
  ASSERT_TRUE(QFile::copy(source_, Path("lib/shared/d/long.flac")));
  ASSERT_TRUE(QFile::copy(source_, Path("outside/long.flac")));
  ASSERT_TRUE(QDir().rename(Path("lib/shared/d"), Path("lib/shared/d.scanned")));
  ASSERT_TRUE(QFile::link(Path("outside"), Path("lib/shared/d")));
  struct Case {
    const char* what;
    int jobsAtOnce;
  };
  for (const Case c : {Case{"in pieces", 4}, Case{"whole", 1}}) {
    JobRecord job;
    job.Source = Path("lib/shared/d/long.flac");
    job.RootFolder = Path("lib");
    job.Destination = Path("long.mp3");
    job.SampleRate = rate_;
    job.Settings = DefaultSettings;
    RunOptions options;
    options.JobsAtOnce = c.jobsAtOnce;
    options.SplitLong = true;
    EXPECT_FALSE(RunToEnd(run_, {job}, options)) << c.what;
    EXPECT_EQ(Status().end, JobStatus::Failed) << c.what;
    EXPECT_EQ(Status().failure, job.Source + ": the folder d on its way is a symbolic link") << c.what;
    EXPECT_EQ(run_.Counts().failed, 1) << c.what;
    EXPECT_FALSE(QFileInfo::exists(Path("long.mp3"))) << c.what;
  }
}

}  // namespace
}  // namespace velmo::test
