// Split encodes against the one-instance encode of the same source, judged by real decoders:
// FFmpeg's and mpg123's decoders find nothing to complain about, mp3val finds the file clean, the
// gapless length is the source's, and the audio is as close to the source as the whole encode's,
// at the seams too (a gap, a click or a reservoir fault there shows as a burst of error).
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/engine/split/SplitFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include "velmo/engine/InfoFrame.h"
#include "velmo/engine/PlayedLoudness.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sndfile.h>
#include <algorithm>
#include <cmath>

namespace velmo::test {
namespace {

struct SplitCase {
  const char* name;
  Signal signal;
  int format;
  int rate, channels;
  EncoderSettings settings;
  double seconds;
  int pieces;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

EncoderSettings Normal(EncoderSettings s) {
  s.nPreset = LQP_NORMAL;
  return s;
}

std::vector<uint8_t> FirstFrame(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  const Mp3Scan scan = ScanMp3(path);
  if (scan.frames.empty()) return {};
  const auto* at = reinterpret_cast<const uint8_t*>(data.constData()) + scan.frames[0].offset;
  return std::vector<uint8_t>(at, at + scan.frames[0].size);
}

// The seek table of a stream's own frames by the Xing header's rule, over the bytes LAME counts for
// it (the frames after the tag frame): entry i is the offset of the frame where i percent of them
// have gone by, in 256ths of their bytes, rounded down.
std::vector<uint8_t> SeekTableOfFrames(const Mp3Scan& scan) {
  const std::vector<Mp3Frame> audio(scan.frames.begin() + 1, scan.frames.end());
  if (audio.empty()) return {};
  const int64_t start = audio.front().offset;
  const int64_t bytes = audio.back().offset + audio.back().size - start;
  std::vector<uint8_t> table;
  for (size_t i = 0; i < 100; ++i) {
    const int64_t at = audio[i * audio.size() / 100].offset - start;
    table.push_back(uint8_t(std::min<int64_t>(255, at * 256 / bytes)));
  }
  return table;
}

class SplitJoinTest : public testing::TestWithParam<SplitCase> {
 protected:
  QTemporaryDir dir;
  QString Path(const char* name) const { return dir.filePath(name); }
};

TEST_P(SplitJoinTest, DecodesCleanGaplessAndAsWellAsTheWholeEncode) {
  const SplitCase& c = GetParam();
  WriteSignal(Path("source.wav"), c.signal, c.format, c.rate, c.channels, c.seconds);
  ASSERT_TRUE(EncodeSoundFile(Path("source.wav"), Path("whole.mp3"), c.settings).result);
  SplitOptions options;
  options.prefix = Id3v2Tag(1034);
  const SplitRun run = SplitEncode(Path("source.wav"), Path("split.mp3"), c.settings, c.pieces, options);
  ASSERT_EQ(int(run.plan.pieces.size()), c.pieces);
  for (const PieceOutcome& piece : run.pieces) ASSERT_TRUE(piece.outcome.isCompleted()) << piece.outcome.reason.toStdString();
  ASSERT_TRUE(run.joined);
  ASSERT_TRUE(run.join.outcome.isCompleted()) << run.join.outcome.reason.toStdString();
  EXPECT_EQ(run.join.piecesJoined, c.pieces);

  // Nothing to complain of that the whole encode does not also get (ffmpeg guesses the duration of
  // a file without a tag frame, for one).
  QStringList complaints = DecoderComplaints(Path("split.mp3")) + Mp3valFaults(Path("split.mp3"));
  for (const QString& known : DecoderComplaints(Path("whole.mp3"))) complaints.removeAll(known);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();

  // One stream: the tag first, one Info frame whose counts and gapless fields are those LAME gives
  // the whole encode.
  const Mp3Scan split = ScanMp3(Path("split.mp3"));
  const Mp3Scan whole = ScanMp3(Path("whole.mp3"));
  EXPECT_EQ(split.audioStart, 1034);
  EXPECT_EQ(split.unparsedBytes, 0);
  EXPECT_EQ(split.tagName, whole.tagName);
  EXPECT_EQ(split.frames.size(), whole.frames.size());
  // LAME writes no tag where frames are too short for it; the split has none then either.
  const bool gapless = !whole.tagName.isEmpty();
  if (gapless) {
    ASSERT_TRUE(split.tagFrames.has_value());
    EXPECT_EQ(*split.tagFrames, split.frames.size() - 1);
    int delay = 0, padding = 0, wholeDelay = 0, wholePadding = 0;
    ASSERT_TRUE(ReadDelayAndPadding(FirstFrame(Path("split.mp3")), &delay, &padding));
    ASSERT_TRUE(ReadDelayAndPadding(FirstFrame(Path("whole.mp3")), &wholeDelay, &wholePadding));
    EXPECT_EQ(delay, wholeDelay);
    EXPECT_EQ(padding, wholePadding);
    // Its byte count and seek table are the joined stream's, as the file's frames show them.
    int64_t streamBytes = 0;
    for (const Mp3Frame& frame : split.frames) streamBytes += frame.size;
    EXPECT_EQ(split.tagBytes, std::optional<uint32_t>(uint32_t(streamBytes)));
    EXPECT_EQ(split.tagSeekTable, SeekTableOfFrames(split));
  }
  // CBR frames keep their bit rate; VBR frames stay within the limits LAME holds the whole encode
  // to (it writes silent frames below the minimum).
  auto rates = [](const Mp3Scan& scan) {
    std::pair<int, int> range{1000, 0};
    for (size_t i = 1; i < scan.frames.size(); ++i)
      range = {std::min(range.first, scan.frames[i].bitrateKbps), std::max(range.second, scan.frames[i].bitrateKbps)};
    return range;
  };
  const auto [splitMin, splitMax] = rates(split);
  const int wholeMin = rates(whole).first;
  if (c.settings.bEnableVBR == 0) {
    EXPECT_EQ(splitMin, int(c.settings.dwBitrate));
    EXPECT_EQ(splitMax, int(c.settings.dwBitrate));
  } else {
    EXPECT_GE(splitMin, wholeMin);
    if (c.settings.dwMaxBitrate != 0) {
      EXPECT_LE(splitMax, int(c.settings.dwMaxBitrate));
    }
  }

  const int channels = ChannelsForMode(c.settings.nMode);
  const std::vector<int16_t> source = SourceSamples(Path("source.wav"), channels);
  std::vector<int16_t> splitPcm = DecodeAt(Path("split.mp3"), channels, c.rate);
  std::vector<int16_t> wholePcm = DecodeAt(Path("whole.mp3"), channels, c.rate);
  if (gapless) {
    EXPECT_EQ(splitPcm.size(), source.size()) << "gapless length";
  }
  EXPECT_EQ(splitPcm.size(), wholePcm.size());
  if (!gapless) {
    // Without gapless trimming the audio comes LAME's delay and the decoder's late.
    const size_t lead = size_t(1105 * int64_t(c.rate) / run.plan.outputRate * channels);
    for (std::vector<int16_t>* pcm : {&splitPcm, &wholePcm}) pcm->erase(pcm->begin(), pcm->begin() + int64_t(std::min(lead, pcm->size())));
  }

  // Up to the first seam's overlap, the first piece's frames are the whole encode's own.
  const int64_t firstSeam = run.join.seams.empty() ? 0 : run.join.seams.front();
  // (Positions in the source's frames: the decoder resamples to the source's rate.)
  auto sourceFrameOf = [&](int64_t outputSample) { return outputSample * c.rate / run.plan.outputRate; };
  const int64_t exactUpTo =
      std::max<int64_t>(0, sourceFrameOf((firstSeam - 2) * run.plan.mp3FrameSamples - 1105) - 64) * channels;
  EXPECT_TRUE(std::equal(splitPcm.begin(), splitPcm.begin() + std::min<int64_t>(exactUpTo, int64_t(splitPcm.size())),
                         wholePcm.begin()))
      << "the first piece decodes as the whole encode before its seam";

  const double splitSnr = SnrDb(source, splitPcm), wholeSnr = SnrDb(source, wholePcm);
  EXPECT_GT(splitSnr, wholeSnr - 0.5) << "split " << splitSnr << " dB, whole " << wholeSnr << " dB";

  // Error around each seam against the file's typical error (and the whole encode's there).
  const int64_t window = c.rate / 20;
  std::vector<double> grid = WindowErrors(source, splitPcm, channels, window);
  ASSERT_FALSE(grid.empty());
  std::nth_element(grid.begin(), grid.begin() + grid.size() / 2, grid.end());
  const double typical = grid[grid.size() / 2];
  auto errorAt = [&](const std::vector<int16_t>& pcm, int64_t from) {
    double sum = 0;
    for (int64_t i = from * channels; i < (from + window) * channels; ++i) {
      const double e = double(pcm[size_t(i)]) - source[size_t(i)];
      sum += e * e;
    }
    return sum / double(window * channels);
  };
  const int64_t fs = run.plan.mp3FrameSamples;
  for (const int64_t seam : run.join.seams) {
    const int64_t centre = sourceFrameOf(seam * fs - 1105);
    const int64_t step = sourceFrameOf(fs) / 2;
    for (int64_t shift = -2 * step; shift <= 2 * step; shift += step) {
      const int64_t from = centre + shift - window / 2;
      if (from < 0 || (from + window) * channels > int64_t(std::min(splitPcm.size(), source.size()))) continue;
      const double error = errorAt(splitPcm, from);
      const double allowed = 4 * std::max({typical, errorAt(wholePcm, from), 0.05});
      EXPECT_LE(error, allowed) << "seam at frame " << seam << ", window from " << from << ": "
                                << 10 * std::log10(error / std::max(typical, 1e-9)) << " dB above typical";
    }
  }
}

std::optional<PlayedTrack> MeasureFile(const QString& mp3) {
  const int fd = ::open(QFile::encodeName(mp3).constData(), O_RDONLY);
  std::optional<PlayedTrack> track = MeasurePlayedFile(fd);
  ::close(fd);
  return track;
}

// The pieces' meters, each decoding its own stream with its overlap priming the decoder, read the
// track as the joined file plays, and as the same source encoded whole plays.
TEST_P(SplitJoinTest, PiecesMeasureTheTrackAsTheJoinedFileAndTheWholeEncodePlay) {
  const SplitCase& c = GetParam();
  WriteSignal(Path("source.wav"), c.signal, c.format, c.rate, c.channels, c.seconds);
  ASSERT_TRUE(EncodeSoundFile(Path("source.wav"), Path("whole.mp3"), c.settings).result);
  SplitOptions options;
  options.measure = true;
  const SplitRun run = SplitEncode(Path("source.wav"), Path("split.mp3"), c.settings, c.pieces, options);
  ASSERT_TRUE(run.joined && run.join.outcome.isCompleted());
  std::vector<const LoudnessMeter*> meters;
  for (const auto& meter : run.meters) meters.push_back(meter.get());
  const ReplayGain pieces = MeasureTrack(meters);
  const std::optional<PlayedTrack> joined = MeasureFile(Path("split.mp3")), whole = MeasureFile(Path("whole.mp3"));
  ASSERT_TRUE(joined && whole);
  ASSERT_EQ(pieces.hasGain(), whole->gain.hasGain());
  if (!pieces.hasGain()) return;
  EXPECT_NEAR(pieces.loudness, joined->gain.loudness, 0.01);
  EXPECT_NEAR(pieces.loudness, whole->gain.loudness, 0.01);
  EXPECT_NEAR(pieces.peak, joined->gain.peak, 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SplitJoinTest,
    testing::Values(
        SplitCase{"TonesStereo44k_Cbr128", Signal::Tones, kWav16, 44100, 2, Normal(CbrSettings(44100, BE_MP3_MODE_JSTEREO)), 30, 3},
        SplitCase{"NoiseStereo44k_Cbr128", Signal::Noise, kWav16, 44100, 2, Normal(CbrSettings(44100)), 20, 2},
        SplitCase{"Silence44k_Cbr128", Signal::Silence, kWav16, 44100, 2, Normal(CbrSettings(44100)), 20, 2},
        SplitCase{"ClicksMono48k_Cbr96_24bit", Signal::Clicks, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1,
                  Normal(CbrSettings(48000, BE_MP3_MODE_MONO, 96)), 20, 2},
        SplitCase{"MixedStereo48k_Vbr4", Signal::Mixed, kWav16, 48000, 2, Normal(VbrSettings(48000, 4)), 30, 3},
        SplitCase{"TonesMono22k_Cbr64_8bit", Signal::Tones, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1,
                  Normal(CbrSettings(22050, BE_MP3_MODE_MONO, 64)), 30, 2},
        SplitCase{"NoiseStereo22k_Vbr2_64to128", Signal::Noise, kWav16, 22050, 2, Normal(VbrSettings(22050, 2, 64, 128)), 30, 2},
        SplitCase{"NoiseStereo44k_Cbr32_Resampled", Signal::Noise, kWav16, 44100, 2, Normal(CbrSettings(44100, BE_MP3_MODE_JSTEREO, 32)), 30, 2},
        SplitCase{"TonesStereo48k_Cbr320", Signal::Tones, kWav16, 48000, 2, Normal(CbrSettings(48000, BE_MP3_MODE_STEREO, 320)), 20, 2},
        SplitCase{"TonesStereo44k_HighQuality_Vbr0", Signal::Tones, kWav16, 44100, 2, VbrSettings(44100, 0), 20, 2},
        // As many pieces as a run ever cuts a source into.
        SplitCase{"MixedMono44k_Cbr128_16Pieces", Signal::Mixed, kWav16, 44100, 1,
                  Normal(CbrSettings(44100, BE_MP3_MODE_MONO)), 150, kSplitMaximumPieces}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::test
