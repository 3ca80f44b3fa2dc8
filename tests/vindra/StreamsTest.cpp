// Files with several streams, stored-sample reading, and damaged files, through the exports.

#include "tests/support/WmaFixtures.h"
#include "tests/vindra/VindraLibrary.h"

#include "platform/com/HResult.h"
#include "platform/wmf/WmTypes.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velmo::test {
namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Holds the library's exports for the tests. DeInit in TearDown covers a test that leaves early;
// after Read, which ends with its own DeInit, it is simply a second call.
class VindraStreams : public ::testing::Test {
 protected:
  const Vindra& v = Library();
  void TearDown() override { v.DeInit(); }

  // A whole sequence with these parameters; the current SampleRecorder gets the samples.
  HRESULT Read(const QString& path, std::uint32_t start = 0, std::uint32_t end = 0,
               std::int32_t compressed = 0, std::int32_t audio = 1, std::int32_t video = 1,
               std::int32_t byFrame = 0) {
    EXPECT_TRUE(SUCCEEDED(v.Init()));
    EXPECT_EQ(v.SetParams(start, end, compressed, audio, video, byFrame), S_OK);
    EXPECT_EQ(v.Open(Local(path).c_str()), S_OK);
    // The result is handed back unchecked so that the caller judges it, while Close must succeed
    // whatever the reading gave. A recorder has to exist before Read is called, and when a test
    // makes several, the newest gets the samples.
    const HRESULT hr = v.ReadSamples(SampleRecorder::Callback());
    EXPECT_EQ(v.Close(), S_OK);
    v.DeInit();
    return hr;
  }

  // The callback is not told which stream a sample belongs to, so tests recognise a decoded video
  // frame by its exact size, kVideoFrameBytes.
  static std::size_t CallsOfLength(const SampleRecorder& recorder, std::uint32_t length) {
    return std::count_if(recorder.calls.begin(), recorder.calls.end(),
                         [length](const SampleRecorder::Call& c) { return c.length == length; });
  }
};

// ffprobe's figure for the packets of one stream: their count or the sum of their sizes.
qint64 PacketFigure(const QString& path, const QString& stream, bool sizes) {
  QByteArray out;
  EXPECT_EQ(RunProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "packet=size", "-of",
                                   "csv=p=0", path},
                       &out),
            0);
  qint64 figure = 0;
  // ffprobe prints one size per line, and the final newline leaves an empty piece that must not
  // count. Lines of 100 and 50 give 150 with sizes set and 2 without.
  for (const QByteArray& line : out.split('\n'))
    if (!line.trimmed().isEmpty()) figure += sizes ? line.trimmed().toLongLong() : 1;
  return figure;
}

TEST_F(VindraStreams, VideoFileWithoutTheVideoGivesItsAudio) {
  const QString path = VideoWmv();
  SampleRecorder recorder;
  EXPECT_EQ(Read(path, 0, 0, 0, 1, 0), S_OK);
  EXPECT_TRUE(recorder.bytes == FfmpegPcm(path, {"-map", "0:a"}));
  EXPECT_EQ(CallsOfLength(recorder, kVideoFrameBytes), 0u);
}

TEST_F(VindraStreams, VideoFileWithBothStreamsGivesDecodedFramesToo) {
  const QString path = VideoWmv();
  SampleRecorder recorder;
  EXPECT_EQ(Read(path), S_OK);
  const qint64 frames = PacketFigure(path, "v:0", false);
  // Pins the fixture's length, on which the frame ranges of the next test depend.
  ASSERT_EQ(frames, 20);
  EXPECT_EQ(CallsOfLength(recorder, kVideoFrameBytes), std::size_t(frames));
  // The total shows that neither stream loses or gains bytes when both are read; the order in
  // which they arrive is not checked.
  EXPECT_EQ(recorder.bytes.size(), FfmpegPcm(path, {"-map", "0:a"}).size() + frames * kVideoFrameBytes);
}

TEST_F(VindraStreams, FrameRangeSelectsVideoFrames) {
  const QString path = VideoWmv();
  SampleRecorder video;
  EXPECT_EQ(Read(path, 5, 10, 0, 0, 1, 1), S_OK);
  // The end frame is exclusive, so 5 to 10 gives five frames. The extra call is the closing one,
  // which carries null data.
  EXPECT_EQ(video.calls.size(), 5u + 1);
  EXPECT_EQ(CallsOfLength(video, kVideoFrameBytes), 5u);

  SampleRecorder toTheEnd;
  // An end of 0 means no limit: 15 up to the 20th frame leaves five.
  EXPECT_EQ(Read(path, 15, 0, 0, 0, 1, 1), S_OK);
  EXPECT_EQ(CallsOfLength(toTheEnd, kVideoFrameBytes), 5u);
}

TEST_F(VindraStreams, FrameRangeCutsTheAudioToTheFramesTimes) {
  // Frames 5 to 10 at 10 frames/s: half a second of the mono 22.05 kHz audio, from frame 5's time.
  const QString path = VideoWmv();
  QByteArray out;
  ASSERT_EQ(RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of",
                                   "csv=p=0", path},
                       &out),
            0);
  const QList<QByteArray> frameTimes = out.split('\n');  // milliseconds
  // Guards the use of entry 10 below, the frame at which the range stops.
  ASSERT_GT(frameTimes.size(), 10);
  // Turns milliseconds into a sample index, multiplying first so that the division loses less than
  // one sample. A time of 500 ms gives sample 11025, which is byte 22050 once doubled for 16-bit
  // mono.
  const qsizetype from = frameTimes[5].trimmed().toLongLong() * 22050 / 1000;
  const qsizetype to = frameTimes[10].trimmed().toLongLong() * 22050 / 1000;
  SampleRecorder audio;
  EXPECT_EQ(Read(path, 5, 10, 0, 1, 0, 1), S_OK);
  EXPECT_TRUE(audio.bytes == FfmpegPcm(path, {"-map", "0:a"}).mid(from * 2, (to - from) * 2)) << audio.bytes.size();
}

// The runtime reads every stream unless told otherwise; with both audio streams on, their packets
// came interleaved and the callback, which cannot tell them apart, got garbled audio. So the earlier
// audio stream is switched off and only the last one, whose format the last output describes, is read.
TEST_F(VindraStreams, OnlyTheLastAudioStreamIsRead) {
  const QString path = TwoAudioStreamWma();

  ASSERT_TRUE(SUCCEEDED(v.Init()));
  ASSERT_EQ(v.Open(Local(path).c_str()), S_OK);
  WAVEFORMATEX format{};
  std::uint32_t size = sizeof format;
  ASSERT_EQ(v.GetOutputParams(reinterpret_cast<std::uint8_t*>(&format), &size), S_OK);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);  // the last output
  EXPECT_EQ(format.nChannels, 2);
  // Ends this session here because Read starts its own with Init.
  v.DeInit();

  SampleRecorder decoded;
  EXPECT_EQ(Read(path), S_OK);
  const QByteArray last = FfmpegPcm(path, {"-map", "0:a:1"});
  // Without this, an empty reference would match a recorder that got nothing.
  ASSERT_FALSE(last.isEmpty());
  EXPECT_TRUE(decoded.bytes == last) << decoded.bytes.size() << " bytes, not " << last.size();

  SampleRecorder stored;
  EXPECT_EQ(Read(path, 0, 0, 1), S_OK);
  // Stored reading makes one call per packet, plus the closing call that is subtracted here. Count
  // and total size together show that no packet of the other audio stream slipped in.
  EXPECT_EQ(qint64(stored.calls.size()) - 1, PacketFigure(path, "a:1", false));
  EXPECT_EQ(stored.bytes.size(), PacketFigure(path, "a:1", true));

  // Audio off leaves no audio stream on.
  SampleRecorder none;
  EXPECT_EQ(Read(path, 0, 0, 0, 0, 1), S_OK);
  // Video is still asked for, yet the closing call is the only one, and the read succeeds.
  ASSERT_EQ(none.calls.size(), 1u);
  EXPECT_TRUE(none.calls.back().nullData);
}

TEST_F(VindraStreams, StoredSamplesComeAsTheyAreInTheFile) {
  const QString path = TaggedStereoWma();
  SampleRecorder recorder;
  // With compressed set to 1, packets arrive undecoded; their number and total size are compared
  // with ffprobe's, not their contents.
  EXPECT_EQ(Read(path, 0, 0, 1), S_OK);
  EXPECT_EQ(qint64(recorder.calls.size()) - 1, PacketFigure(path, "a:0", false));
  EXPECT_EQ(recorder.bytes.size(), PacketFigure(path, "a:0", true));
}

// Bytes that ffprobe's decode gets out of each packet that gives any: its frames, grouped by the
// packet that brought them out.
std::vector<std::uint32_t> DecodedBytesPerPacket(const QString& path, int blockAlign) {
  QByteArray out;
  EXPECT_EQ(RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "frame=pkt_dts,nb_samples", "-of", "csv=p=0", path},
                       &out),
            0);
  std::vector<std::uint32_t> sizes;
  QByteArray lastPacket = "none";
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() != 2) continue;
    // Only neighbouring frames are compared, so a new packet starts whenever pkt_dts changes. With
    // a block align of 4, two frames of 2048 samples sharing one pkt_dts become a single entry of
    // 16384 bytes.
    if (fields[0] != lastPacket || sizes.empty()) sizes.push_back(0);
    sizes.back() += fields[1].toUInt() * blockAlign;
    lastPacket = fields[0];
  }
  return sizes;
}

TEST_F(VindraStreams, EachDecodedSampleIsOnePacket) {
  const QString path = TaggedStereoWma();
  SampleRecorder recorder;
  EXPECT_EQ(Read(path), S_OK);
  std::vector<std::uint32_t> lengths;
  // The closing call has no data and no packet behind it, so it is left out before comparing
  // lengths in order.
  for (const SampleRecorder::Call& call : recorder.calls)
    if (!call.nullData) lengths.push_back(call.length);
  EXPECT_EQ(lengths, DecodedBytesPerPacket(path, 4));
}

// The step whose result must be a failure. Read also demands that Open still succeeds on the
// damaged file.
enum class FailingStep { Open, Read };

struct DamageCase {
  const char* name;
  // A function rather than a path, so that the damaged copy is made when its test runs and not
  // while the tests are being registered.
  std::function<QString()> make;
  FailingStep fails;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class VindraDamagedFiles : public VindraStreams, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(VindraDamagedFiles, GiveAFailureCode) {
  const DamageCase& c = GetParam();
  const QString path = c.make();
  ASSERT_TRUE(QFileInfo::exists(path));
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  const HRESULT opened = v.Open(Local(path).c_str());
  if (c.fails == FailingStep::Open) {
    EXPECT_TRUE(FAILED(opened)) << std::hex << opened;
    return;
  }
  ASSERT_EQ(opened, S_OK);
  std::uint8_t format[18];
  std::uint32_t size = sizeof format;
  // The header is intact in these cases, so the format can be had even though the samples cannot
  // all be read.
  EXPECT_EQ(v.GetOutputParams(format, &size), S_OK);
  SampleRecorder recorder;
  const HRESULT read = v.ReadSamples(SampleRecorder::Callback());
  EXPECT_TRUE(FAILED(read)) << std::hex << read;
  // Stops the test before back() is used on an empty list.
  ASSERT_FALSE(recorder.calls.empty());
  // The closing null call comes even when reading fails, so a callback still learns that no more
  // samples follow.
  EXPECT_TRUE(recorder.calls.back().nullData);
  EXPECT_EQ(recorder.calls.back().length, 0u);
}

qint64 FirstPacket() { return AsfFirstPacketOffset(TaggedStereoWma()); }

// Cuts are placed relative to the first packet: 20 bytes before it Open already fails, while 1600
// or 14034 bytes past it only reading does. The case names become part of the test names, so they
// must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    TruncatedAndCorrupted, VindraDamagedFiles,
    ::testing::Values(
        DamageCase{"Empty", [] { return TruncatedCopy(TaggedStereoWma(), 0); }, FailingStep::Open},
        DamageCase{"CutInTheHeader", [] { return TruncatedCopy(TaggedStereoWma(), 100); }, FailingStep::Open},
        DamageCase{"CutBeforeTheData", [] { return TruncatedCopy(TaggedStereoWma(), FirstPacket() - 20); },
                   FailingStep::Open},
        DamageCase{"CutInTheFirstPacket", [] { return TruncatedCopy(TaggedStereoWma(), FirstPacket() + 1600); },
                   FailingStep::Read},
        DamageCase{"CutHalfWay",
                   [] { return TruncatedCopy(TaggedStereoWma(), FirstPacket() + 4 * 3200 + 1234); }, FailingStep::Read},
        DamageCase{"HeaderOverwritten", [] { return CorruptedCopy(TaggedStereoWma(), 30, 64); }, FailingStep::Open},
        DamageCase{"IdentifierOverwritten", [] { return CorruptedCopy(TaggedStereoWma(), 0, 16); }, FailingStep::Open},
        DamageCase{"PacketHeadersOverwritten", [] { return CorruptedCopy(TaggedStereoWma(), FirstPacket(), 256); },
                   FailingStep::Read}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::test
