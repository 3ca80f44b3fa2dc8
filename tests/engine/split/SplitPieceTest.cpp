// The plan, a stopped piece, a failing piece, and the Info frame of a joined stream.
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/engine/split/SplitFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include "velmo/engine/InfoFrame.h"
#include "velmo/engine/Mp3Frames.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Splits one source into pieces, encodes them separately, joins them, and holds the result against
// the source's frame count, a whole-file encode and decoders' verdicts. The plan tests check the
// arithmetic and which source formats qualify, without encoding anything. The fixture tests share
// a source.wav that is written afresh for each test. SplitEncode runs plan, pieces and join in one
// go; tests that need to alter a step call PlanSplit, EncodePiece and JoinPieces themselves, in
// that order and with one plan throughout.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

EncoderSettings Settings(uint32_t rate = 44100) {
  EncoderSettings s = CbrSettings(rate, BE_MP3_MODE_JSTEREO);
  s.nPreset = LQP_NORMAL;
  return s;
}

// A file that cannot be opened reads as empty, so a check for emptiness also passes when the file
// does not exist.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SplitPieceTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString Path(const char* name) const { return dir.filePath(name); }
  // 30 seconds at 44100 Hz are 1,323,000 frames. Tests that plan by hand repeat this as 30 *
  // 44100, so the two must change together.
  void SetUp() override { WriteSignal(Path("source.wav"), Signal::Tones, kWav16, 44100, 2, 30); }

  // Decodes clean and holds exactly `frames` source frames after gapless trimming.
  void ExpectCleanMp3Of(const QString& mp3, int64_t frames) {
    const QStringList complaints = DecoderComplaints(mp3) + Mp3valFaults(mp3);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
    // The decoded samples are interleaved over two channels, hence twice the frames: 1,323,000
    // frames must give 2,646,000 values.
    EXPECT_EQ(int64_t(DecodeMp3(mp3, 2).size()), frames * 2);
  }
};

TEST(SplitPlanTest, PiecesStartOnWholeFramesOfTheStreamAndShareTheSource) {
  struct Case {
    int rate;
    EncoderSettings settings;
    int64_t seconds;
    int wanted, expected;
  };
  // LAME resamples 44.1 kHz to 22.05 kHz at 32 kbit/s: pieces start where both rates have a sample.
  EncoderSettings resampled = Settings(44100);
  resampled.dwBitrate = 32;
  // An expected count of 0 is an empty plan: a 10-second source and a request for a single piece
  // both give no pieces, not a plan of one.
  const Case cases[] = {
      {44100, Settings(44100), 3600, 8, 8}, {44100, Settings(44100), 3600, 12, 12},
      {44100, Settings(44100), 3600, 20, 16},  // at most 16
      {48000, Settings(48000), 40, 8, 4},  // short: fewer pieces, each several times its overlap
      {22050, Settings(22050), 600, 4, 4}, {44100, resampled, 600, 5, 5}, {44100, Settings(44100), 10, 8, 0}, {44100, Settings(44100), 600, 1, 0},
  };
  for (const Case& c : cases) {
    const int64_t frames = c.seconds * c.rate;
    const SplitPlan plan = PlanSplit(frames, 2, c.settings, c.wanted);
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s, " << c.wanted << " wanted");
    EXPECT_EQ(int(plan.pieces.size()), c.expected);
    uint64_t shares = 0;
    for (size_t i = 0; i < plan.pieces.size(); ++i) {
      const SplitPiece& p = plan.pieces[i];
      shares += p.shareBytes;
      // Frame i of the piece is frame firstMp3Frame + i of the whole stream only if it starts
      // exactly where that frame's samples start.
      EXPECT_EQ(p.readFrom * plan.outputRate, p.firstMp3Frame * plan.mp3FrameSamples * int64_t(plan.inputRate));
      if (i + 1 < plan.pieces.size()) {
        // Neighbours overlap on both sides of the seam range: the next piece starts early enough
        // to settle before seamFrom, and this one reads on beyond seamTo.
        const SplitPiece& next = plan.pieces[i + 1];
        EXPECT_LE(next.firstMp3Frame + kSplitSettleFrames, p.seamFrom) << "the next piece settles before the seam";
        EXPECT_GE(plan.sourceFrameAt(p.seamTo + 1), 0);
        EXPECT_GE(p.readTo, plan.sourceFrameAt(p.seamTo + kSplitTailFrames)) << "read past the last candidate";
      } else {
        // The last piece has no seam after it and must reach the end, or the joined stream would
        // lose its tail.
        EXPECT_EQ(p.readTo, frames);
      }
    }
    if (!plan.pieces.empty()) {
      // Four bytes a frame, two channels of two bytes: an hour at 44100 Hz is 158,760,000 frames,
      // so the shares must total 635,040,000. Overlap that two pieces both read must not be
      // counted twice.
      EXPECT_EQ(shares, uint64_t(frames) * 4) << "progress adds up to the source";
    }
  }
  // A rate the encoder does not support also yields no pieces, but the plan carries the reason in
  // refusal.
  EncoderSettings refused = Settings(500);
  const SplitPlan plan = PlanSplit(600 * 500, 2, refused, 4);
  EXPECT_TRUE(plan.pieces.empty());
  EXPECT_EQ(plan.refusal.toStdString(), "Unsupported sample rate: 500 Hz");
}

TEST(SplitPlanTest, OnlySourcesThatSeekExactlyAndKnowTheirLengthAreSplit) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    int format;
    bool split;
  } cases[] = {{"a.wav", kWav16, true}, {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
               {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true}, {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.name);
    WriteSignal(path, Signal::Tones, c.format, 44100, 2, 1);
    // libsndfile wants the format field zero when it opens an ordinary file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(CanSplitSource(info), c.split) << c.name;
    // Only the local copy changes, so a format accepted just above is now turned down for its
    // length alone.
    info.frames = SF_COUNT_MAX;  // what libsndfile says of a length it does not know
    EXPECT_FALSE(CanSplitSource(info)) << c.name;
    sf_close(file);
  }
}

TEST_F(SplitPieceTest, AStoppedPieceIsTheLastOneJoined) {
  // Piece 0 stopped: what it encoded until then. Piece 1 stopped after its seam: piece 0 and
  // piece 1 to where it stopped. Piece 1 stopped before it reached the seam: piece 0 to where it read.
  const struct {
    int piece, atCall, joined;
  } cases[] = {{0, 2, 1}, {1, 2, 2}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "piece " << c.piece << " stopped at call " << c.atCall);
    SplitOptions options;
    options.cancelPiece = c.piece;
    options.cancelAtCall = c.atCall;
    const SplitRun run = SplitEncode(Path("source.wav"), Path("stopped.mp3"), Settings(), 3, options);
    ASSERT_EQ(run.pieces.size(), 3u);
    EXPECT_EQ(run.pieces[size_t(c.piece)].outcome.end, EncodeOutcome::Stopped);
    // A stop still ends in a completed join: the output is a shorter but valid MP3.
    ASSERT_TRUE(run.join.outcome.isCompleted()) << run.join.outcome.reason.toStdString();
    EXPECT_EQ(run.join.piecesJoined, c.joined);
    // The last joined piece decides the length. For {1, 2, 2} that is pieces[1], cut where it
    // stopped; for {1, 1, 1} it is pieces[0], which ran to its planned end.
    const int64_t end = run.pieces[size_t(c.joined - 1)].stream.readTo;
    EXPECT_LT(end, run.plan.sourceFrames);
    ExpectCleanMp3Of(Path("stopped.mp3"), end);
  }
  // Stopped before the first piece read anything: nothing to keep.
  SplitOptions options;
  options.cancelPiece = 0;
  const SplitRun run = SplitEncode(Path("source.wav"), Path("nothing.mp3"), Settings(), 3, options);
  EXPECT_EQ(run.join.outcome.end, EncodeOutcome::Stopped);
  EXPECT_EQ(run.join.piecesJoined, 0);
  EXPECT_TRUE(ReadAll(Path("nothing.mp3")).isEmpty());
}

TEST_F(SplitPieceTest, AFailingPieceFailsWithItsReasonAndTheOthersAreUnharmed) {
  // One second shorter than the source the plan is made for: 1,278,900 frames instead of
  // 1,323,000, so the piece finds a file that no longer matches its plan.
  WriteSignal(Path("other.wav"), Signal::Tones, kWav16, 44100, 2, 29);
  const struct {
    QString source;
    std::string reason;
  } cases[] = {{Path("missing.wav"), "No such file or directory"},
               {Path("other.wav"), "the file changed while it was encoded"}};
  for (const auto& c : cases) {
    SplitOptions options;
    options.failingPiece = 1;
    options.failingSource = c.source;
    const SplitRun run = SplitEncode(Path("source.wav"), Path("failed.mp3"), Settings(), 3, options);
    ASSERT_EQ(run.pieces.size(), 3u);
    EXPECT_EQ(run.pieces[1].outcome.end, EncodeOutcome::Failed);
    EXPECT_NE(run.pieces[1].outcome.reason.toStdString().find(c.reason), std::string::npos)
        << run.pieces[1].outcome.reason.toStdString();
    // Unlike a stopped piece, a failed one hands over nothing it may have encoded.
    EXPECT_TRUE(run.pieces[1].stream.bytes.empty());
    EXPECT_TRUE(run.pieces[0].outcome.isCompleted());
    EXPECT_TRUE(run.pieces[2].outcome.isCompleted());
  }
  EncoderSettings refused = Settings();
  refused.dwSampleRate = 500;
  // The plan is made with valid settings, so the refusal comes from EncodePiece's own check and
  // not from PlanSplit.
  const PieceOutcome piece = EncodePiece(Path("source.wav"), PlanSplit(30 * 44100, 2, Settings(), 3), 0, refused, {});
  EXPECT_EQ(piece.outcome.end, EncodeOutcome::Refused);
  EXPECT_EQ(piece.outcome.reason.toStdString(), "Unsupported sample rate: 500 Hz");
}

TEST_F(SplitPieceTest, OnePieceJoinedAloneDecodesAsTheWholeEncode) {
  // The reservoir laid out anew carries every frame's bits unchanged.
  ASSERT_TRUE(EncodeSoundFile(Path("source.wav"), Path("whole.mp3"), Settings()).result);
  SplitPlan plan = PlanSplit(30 * 44100, 2, Settings(), 3);
  plan.pieces.resize(1);
  // With its successors dropped, the first piece must take over the last one's duty of reading to
  // the end; its planned readTo would cut the stream short.
  plan.pieces[0].readTo = plan.sourceFrames;
  const PieceOutcome piece = EncodePiece(Path("source.wav"), plan, 0, Settings(), {});
  ASSERT_TRUE(piece.outcome.isCompleted());
  const int fd = ::open(QFile::encodeName(Path("one.mp3")).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  const JoinResult joined = JoinPieces(plan, {&piece.stream}, fd);
  ::close(fd);
  ASSERT_TRUE(joined.outcome.isCompleted()) << joined.outcome.reason.toStdString();
  ExpectCleanMp3Of(Path("one.mp3"), plan.sourceFrames);
  // Samples are compared, not file bytes, because the join may lay the same frame data out
  // differently.
  EXPECT_EQ(DecodeMp3(Path("one.mp3"), 2), DecodeMp3(Path("whole.mp3"), 2));
}

// FFmpeg's lossless sources seek to the frame each piece starts at: every piece of them is the
// very stream the same piece of the WAV they were made from is.
TEST_F(SplitPieceTest, PiecesOfLosslessFfmpegSourcesAreThoseOfTheirWav) {
  // One plan serves every file here, since lossless copies have the same frame count as the WAV.
  const SplitPlan plan = PlanSplit(30 * 44100, 2, Settings(), 3);
  ASSERT_EQ(plan.pieces.size(), 3u);
  std::vector<PieceOutcome> fromWav;
  for (size_t i = 0; i < plan.pieces.size(); ++i) fromWav.push_back(EncodePiece(Path("source.wav"), plan, i, Settings(), {}));
  const struct {
    const char* file;
    const char* codec;
  } cases[] = {{"a.m4a", "alac"}, {"a.wv", "wavpack"}, {"a.tta", "tta"}};
  for (const auto& c : cases) {
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", Path("source.wav"), "-c:a", c.codec, Path(c.file)}), 0);
    for (size_t i = 0; i < plan.pieces.size(); ++i) {
      const PieceOutcome piece = EncodePiece(Path(c.file), plan, i, Settings(), {});
      ASSERT_TRUE(piece.outcome.isCompleted()) << c.file << " piece " << i << ": " << piece.outcome.reason.toStdString();
      EXPECT_EQ(piece.stream.readTo, fromWav[i].stream.readTo) << c.file << " piece " << i;
      // Comparing inside EXPECT_TRUE keeps a failure to its label instead of printing the stream's
      // bytes.
      EXPECT_TRUE(piece.stream.bytes == fromWav[i].stream.bytes) << c.file << " piece " << i;
      EXPECT_TRUE(piece.stream.tagFrame == fromWav[i].stream.tagFrame) << c.file << " piece " << i;
    }
  }
}

TEST_F(SplitPieceTest, InfoFrameChecksumsAreComputedAsLamesOwn) {
  ASSERT_TRUE(EncodeSoundFile(Path("source.wav"), Path("whole.mp3"), Settings()).result);
  const SplitRun run = SplitEncode(Path("source.wav"), Path("split.mp3"), Settings(), 3);
  ASSERT_TRUE(run.join.outcome.isCompleted());
  // LAME's tag of the whole encode validates the checksum routine; the join's tag must hold.
  for (const char* name : {"whole.mp3", "split.mp3"}) {
    SCOPED_TRACE(name);
    const QByteArray file = ReadAll(Path(name));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const auto header = ParseMp3Header(bytes);
    ASSERT_TRUE(header.has_value());
    // Header, side information and the Info fields come before the LAME part: with 32 bytes of
    // side information, as in MPEG-1 stereo, it starts at 4 + 32 + 120 = 156.
    const size_t lame = 4 + size_t(header->sideInfoBytes) + 120;
    ASSERT_EQ(file.mid(int(lame), 4), "LAME");
    const size_t audio = size_t(header->frameBytes);
    // The first checksum covers everything after the Info frame and is stored high byte first.
    EXPECT_EQ(LameCrc16(bytes + audio, size_t(file.size()) - audio), bytes[lame + 32] << 8 | bytes[lame + 33]);
    // The second covers the file's start up to its own position, including the audio checksum and
    // the length, so a writer must fill those in before computing it.
    EXPECT_EQ(LameCrc16(bytes, lame + 34), bytes[lame + 34] << 8 | bytes[lame + 35]);
    // The stored length counts the Info frame too. The top byte is widened before the shift, since
    // as an int it could run into the sign bit.
    EXPECT_EQ(uint32_t(bytes[lame + 28]) << 24 | bytes[lame + 29] << 16 | bytes[lame + 30] << 8 | bytes[lame + 31],
              uint32_t(file.size()));
  }
}

}  // namespace
}  // namespace velmo::test
