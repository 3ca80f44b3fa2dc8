// EncodeSndFile on real sound files: the MP3 that comes out, progress, stop, refusal and failures.
#include "lame_enc/lame_enc.h"
#include "tests/engine/encode/EncodeFixtures.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/MP3export.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmo::test {
namespace {

// The usual source format of these tests: at two channels a sample frame takes 4 bytes, which the
// progress figures below build on.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// Progress comes after 128 of these chunks, that is 147456 frames or about 3.34 s at 44100 Hz, so
// shorter sources finish without a report.
constexpr int kChunkFrames = 1152;  // MPEG-1 frame: one chunk of a 32..48 kHz source

// One source, the settings to encode it with and what the frame headers must then say. outRate is
// separate from rate because LAME resamples a source whose rate MPEG audio lacks. minKbps and
// maxKbps are looked at only when cbrKbps is 0.
struct EncodeCase {
  const char* name;
  int format;
  int rate;
  int channels;
  double seconds;
  EncoderSettings settings;
  int outRate;
  // As the MPEG header codes it: 0 stereo, 1 joint stereo, 3 mono.
  int frameMode;      // channel mode in the frame headers
  int cbrKbps;        // 0: variable
  int minKbps = 0;    // bounds of a variable rate
  int maxKbps = 320;
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of its bytes. The other case types below have one for the same reason.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

// Takes the record by value and hands back the changed copy, so it can wrap CbrSettings inside a
// case table.
EncoderSettings WithPreset(EncoderSettings s, int32_t preset) {
  s.nPreset = preset;
  return s;
}

// Sets the header flag alone and leaves bEnableVBR as it was, so a CBR record stays CBR.
EncoderSettings WithHeader(EncoderSettings s) {
  s.bWriteVBRHeader = kRecordTrue;
  return s;
}

// GoogleTest builds a new fixture for each test and each parameter, so every one gets its own
// folder, removed afterwards. Fixed names such as out.mp3 therefore cannot meet a file left by
// another case.
class EncodeSndFileTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in that base a second time. The parameterized fixtures below are built
// the same way.
class EncodeSndFileCaseTest : public EncodeSndFileTest, public testing::WithParamInterface<EncodeCase> {};

// Checks the file as a whole first, for validity and duration, then frame by frame against the
// case, and last the tag frame's own count.
TEST_P(EncodeSndFileCaseTest, GivesAValidMp3OfTheSourcesDuration) {
  const EncodeCase& c = GetParam();
  // The name has no suffix because the container differs by case; libsndfile tells it from the
  // content.
  const QString source = path("source");
  const QString mp3 = path("out.mp3");
  WriteSoundFile(source, c.format, c.rate, c.channels, c.seconds);

  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, c.settings);
  ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
  if (c.settings.bWriteVBRHeader) {
    // EncodeSoundFile has already made this call without looking at its result. The second call
    // checks the code, and the checks below then show that repeating it leaves a valid file.
    ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  }

  ExpectValidMp3(mp3);
  ExpectDurationOf(mp3, outcome.info.frames, c.rate);
  const Mp3Scan scan = ScanMp3(mp3);
  ASSERT_FALSE(scan.frames.empty());
  // With the header flag set, frame 0 is the tag frame, whose bit rate need not fit the case, so
  // the loop skips it. For plain CBR the loop starts at 0 and holds the Info frame to the same
  // rate, mode and flags as the audio.
  const size_t firstAudio = c.settings.bWriteVBRHeader ? 1 : 0;
  for (size_t i = firstAudio; i < scan.frames.size(); ++i) {
    const Mp3Frame& f = scan.frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i);
    ASSERT_EQ(f.sampleRate, c.outRate);
    ASSERT_EQ(f.channelMode, c.frameMode);
    if (c.cbrKbps) {
      ASSERT_EQ(f.bitrateKbps, c.cbrKbps);
    } else {
      // The bounds are inclusive: vbr_min_max may use 64 and 160 kbit/s themselves.
      ASSERT_GE(f.bitrateKbps, c.minKbps);
      ASSERT_LE(f.bitrateKbps, c.maxKbps);
    }
    // The configuration marks every file copyrighted and original, never private or CRC'd.
    ASSERT_TRUE(f.copyright && f.original);
    ASSERT_FALSE(f.privateBit || f.crc);
  }
  // CBR files too carry LAME's tag frame, whatever the record's VBR header flag says.
  EXPECT_EQ(scan.tagName, c.cbrKbps ? "Info" : "Xing");
  ASSERT_TRUE(scan.tagFrames.has_value());
  // The tag counts the audio frames and not itself, hence one less than the scan finds.
  EXPECT_EQ(*scan.tagFrames, scan.frames.size() - 1);
}

// After the settings come outRate, frameMode and cbrKbps, then the bounds for variable rates.
// Rates outside the MPEG range end at its nearest edge: 96000 and 768000 Hz come out at 48000, and
// 1000 Hz at 8000. The bounds follow the Layer III tables, 32 to 320 kbit/s for MPEG-1 and 8 to
// 160 for MPEG-2, unless the settings narrow them.
INSTANTIATE_TEST_SUITE_P(
    Sources, EncodeSndFileCaseTest,
    testing::Values(
        EncodeCase{"wav16_stereo_cbr", kWav16, 44100, 2, 3.0, CbrSettings(44100), 44100, 0, 128},
        EncodeCase{"mono_source_default_stereo", kWav16, 44100, 1, 3.0, CbrSettings(44100), 44100,
                   0, 128},
        EncodeCase{"stereo_source_mono_mode", kWav16, 44100, 2, 3.0,
                   CbrSettings(44100, BE_MP3_MODE_MONO, 64), 44100, 3, 64},
        EncodeCase{"three_channels_joint_stereo", kWav16, 48000, 3, 2.0,
                   CbrSettings(48000, BE_MP3_MODE_JSTEREO, 160), 48000, 1, 160},
        EncodeCase{"aiff24_48k", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2, 2.0,
                   CbrSettings(48000), 48000, 0, 128},
        EncodeCase{"float_wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32000, 2, 2.0,
                   CbrSettings(32000), 32000, 0, 128},
        EncodeCase{"mpeg2_22050_mono_vbr", kWav16, 22050, 1, 3.0,
                   VbrSettings(22050, 4, 0, 0, BE_MP3_MODE_MONO), 22050, 3, 0, 8, 160},
        EncodeCase{"mpeg25_8000", kWav16, 8000, 2, 3.0, CbrSettings(8000, BE_MP3_MODE_STEREO, 32),
                   8000, 0, 32},
        EncodeCase{"resampled_96000", kWav16, 96000, 2, 2.0, CbrSettings(96000), 48000, 0, 128},
        EncodeCase{"resampled_768000", kWav16, 768000, 1, 0.5,
                   CbrSettings(768000, BE_MP3_MODE_MONO, 96), 48000, 3, 96},
        EncodeCase{"lowest_rate_1000", kWav16, 1000, 1, 3.0,
                   CbrSettings(1000, BE_MP3_MODE_MONO, 32), 8000, 3, 32},
        EncodeCase{"vbr_q4", kWav16, 44100, 2, 3.0, VbrSettings(44100, 4), 44100, 0, 0, 32, 320},
        EncodeCase{"vbr_min_max", kWav16, 44100, 2, 3.0, VbrSettings(44100, 2, 64, 160), 44100, 0,
                   0, 64, 160},
        EncodeCase{"cbr_with_info_header", kWav16, 44100, 2, 2.0, WithHeader(CbrSettings(44100)),
                   44100, 0, 128},
        EncodeCase{"voice_keeps_mode_bitrate_and_rate", kWav16, 44100, 2, 2.0,
                   WithPreset(CbrSettings(44100, BE_MP3_MODE_JSTEREO, 128), LQP_VOICE), 44100, 1,
                   128},
        EncodeCase{"low_quality", kWav16, 44100, 2, 2.0, WithPreset(CbrSettings(44100), LQP_LOW),
                   44100, 0, 128},
        EncodeCase{"normal_quality", kWav16, 44100, 2, 2.0,
                   WithPreset(CbrSettings(44100), LQP_NORMAL), 44100, 0, 128}),
    [](const auto& info) { return std::string(info.param.name); });

// A clipped sine's RMS relative to full scale.
double ClippedSineRms(double amplitude) {
  // Sums over one full period, so the result does not depend on pitch. Amplitude 0.5 gives 0.5 /
  // sqrt(2), about 0.354; 1.5 is cut at full scale and gives about 0.84, where an unclipped sine
  // would give 1.06.
  double sum = 0;
  const int steps = 100000;
  for (int i = 0; i < steps; ++i) {
    const double v = std::clamp(amplitude * std::sin(2 * M_PI * i / steps), -1.0, 1.0);
    sum += v * v;
  }
  return std::sqrt(sum / steps);
}

// The amplitude is relative to full scale and may exceed 1, which a floating-point file can hold
// and 16-bit output cannot.
struct LevelCase {
  const char* name;
  int subtype;
  double amplitude;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileLevelTest : public EncodeSndFileTest, public testing::WithParamInterface<LevelCase> {};

// Compares loudness rather than samples, as MP3 is lossy. A float source scaled wrongly on its way
// to 16 bits, or one that wraps around instead of clipping, would miss the expected RMS.
TEST_P(EncodeSndFileLevelTest, FloatingPointSourceKeepsItsLevel) {
  const QString source = path("float.wav");
  const QString mp3 = path("float.mp3");
  WriteSoundFile(source, SF_FORMAT_WAV | GetParam().subtype, 44100, 1, 2.0, GetParam().amplitude);
  ASSERT_TRUE(EncodeSoundFile(source, mp3, CbrSettings(44100, BE_MP3_MODE_MONO, 128)).result);

  const std::vector<int16_t> decoded = DecodeMp3(mp3, 1);
  ASSERT_GT(decoded.size(), 44100u);
  // Leave out LAME's delay and the flushed tail.
  const std::vector<int16_t> middle(decoded.begin() + 4410, decoded.begin() + 4410 + 66150);
  // Both sides are fractions of full scale, so 0.05 is an absolute margin: amplitude 0.5 must land
  // between about 0.304 and 0.404.
  EXPECT_NEAR(Rms(middle) / 32767.0, ClippedSineRms(GetParam().amplitude), 0.05);
}

// The two quieter cases check scaling for each sample type; the last one checks that values past
// full scale are clipped.
INSTANTIATE_TEST_SUITE_P(Floats, EncodeSndFileLevelTest,
                         testing::Values(LevelCase{"float", SF_FORMAT_FLOAT, 0.5},
                                         LevelCase{"double", SF_FORMAT_DOUBLE, 0.25},
                                         LevelCase{"float_over_full_scale", SF_FORMAT_FLOAT, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight seconds are 352800 frames, or 307 chunks, enough for reports after chunks 128 and 256.
// Cancelling at the first must prevent the second and still leave a playable file of what was
// encoded.
TEST_F(EncodeSndFileTest, StopAfterChunk128LeavesAShorterValidMp3) {
  const QString source = path("long.wav");
  const QString mp3 = path("stopped.mp3");
  WriteSoundFile(source, kWav16, 44100, 2, 8.0);
  ProgressLog progress;
  progress.cancelAt = 1;
  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, VbrSettings(44100, 4), &progress);

  EXPECT_FALSE(outcome.result);
  ASSERT_EQ(progress.calls.size(), 1u);
  // Progress is counted in bytes of 16-bit stereo: 1152 * 2 * 2 = 4608 a chunk, so the report at
  // chunk 128 says 589824.
  const uint64_t chunkBytes = kChunkFrames * 2 * 2;
  EXPECT_EQ(progress.calls[0].done, 128 * chunkBytes);
  EXPECT_EQ(progress.calls[0].total, uint64_t(outcome.info.frames) * 4);
  EXPECT_EQ(outcome.positionAfter, 128 * kChunkFrames) << "no chunk is read after the stop";
  // The caller still completes the header of a stopped job.
  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  // Only the 147456 frames read before the stop may count towards the duration, so it is checked
  // against them and not against the source's length.
  ExpectValidMp3(mp3);
  ExpectDurationOf(mp3, 128 * kChunkFrames, 44100);
  const Mp3Scan scan = ScanMp3(mp3);
  ASSERT_TRUE(scan.tagFrames.has_value());
  EXPECT_EQ(*scan.tagFrames, scan.frames.size() - 1);
}

// A source length and the reports it must cause; an empty list means that none is expected.
struct ProgressCase {
  const char* name;
  int64_t frames;
  std::vector<int64_t> reportedFrames;  // Done of each report, in frames
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileProgressTest : public EncodeSndFileTest, public testing::WithParamInterface<ProgressCase> {};

// A report is due when the number of chunks read reaches a multiple of 128, whether or not the
// last of them is full. The end of the source brings no report of its own.
TEST_P(EncodeSndFileProgressTest, ReportsAfterEvery128thChunk) {
  const QString source = path("source.wav");
  const QString mp3 = path("out.mp3");
  WriteSoundFile(source, kWav16, 44100, 2, double(GetParam().frames) / 44100);
  ProgressLog progress;
  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, CbrSettings(44100), &progress);
  // The length went through seconds as a double, so this makes sure that the source has exactly
  // the frames the expected reports were worked out for.
  ASSERT_EQ(outcome.info.frames, GetParam().frames);
  EXPECT_TRUE(outcome.result);

  // Must stop the test on a mismatch, because the loop indexes both lists together.
  ASSERT_EQ(progress.calls.size(), GetParam().reportedFrames.size());
  for (size_t i = 0; i < progress.calls.size(); ++i) {
    EXPECT_EQ(progress.calls[i].done, uint64_t(GetParam().reportedFrames[i]) * 4);
    EXPECT_EQ(progress.calls[i].total, uint64_t(GetParam().frames) * 4);
    EXPECT_NE(progress.calls[i].input, nullptr);
    EXPECT_GE(progress.calls[i].output, 0);
  }
  ExpectDurationOf(mp3, GetParam().frames, 44100);

  // Each report finds in the file the frames of what was encoded so far (less the few LAME still
  // holds), as the row's Bytes cell shows the file's size then.
  const Mp3Scan scan = ScanMp3(mp3);
  for (const ProgressLog::Call& call : progress.calls) {
    // 4 bytes a stereo frame and 1152 frames a chunk turn the bytes done into MP3 frames due:
    // 589824 / 4 / 1152 = 128.
    const int64_t framesDone = int64_t(call.done / 4 / 1152);
    int64_t framesWritten = 0;
    for (const Mp3Frame& frame : scan.frames)
      if (frame.offset + frame.size <= call.outputSize) ++framesWritten;
    // The report at 128 chunks must find at least 124 whole frames in the file. An encoder that
    // kept its output in a buffer until the end would fail here.
    EXPECT_GE(framesWritten, framesDone - 4) << "at " << call.done << " bytes done";
  }
}

// The cases sit on either side of the boundary. 127 chunks give no report; five frames more make a
// short 128th chunk, reported with its true 146309 frames and not a full chunk's. 256 chunks
// report at the very end, while 300 chunks less 7 frames report last at 256.
INSTANTIATE_TEST_SUITE_P(
    Chunks, EncodeSndFileProgressTest,
    testing::Values(
        ProgressCase{"shorter_than_128_chunks", 127 * kChunkFrames, {}},
        ProgressCase{"short_128th_chunk", 127 * kChunkFrames + 5, {127 * kChunkFrames + 5}},
        ProgressCase{"exactly_256_chunks", 256 * kChunkFrames,
                     {128 * kChunkFrames, 256 * kChunkFrames}},
        ProgressCase{"short_last_chunk", 300 * kChunkFrames - 7,
                     {128 * kChunkFrames, 256 * kChunkFrames}}),
    [](const auto& info) { return std::string(info.param.name); });

// A source of no frames gives an MP3 that players read, of no sound: FFmpeg decodes it without a
// word, and mp3val finds nothing wrong beyond its being short.
TEST_F(EncodeSndFileTest, EmptySourcesGiveAnMp3ThatDecodes) {
  // Made by ffmpeg while the other three come from WriteSoundFile; all have valid headers and no
  // samples.
  const QString flac = path("empty.flac");
  // libsndfile writes nothing at all for a FLAC of no frames; the ffmpeg command writes its header.
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                                  "-t", "0", "-c:a", "flac", flac}),
            0);
  WriteSoundFile(path("empty.wav"), kWav16, 44100, 2, 0.0);
  WriteSoundFile(path("empty.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.0);
  WriteSoundFile(path("empty22.wav"), kWav16, 22050, 1, 0.0);
  // Pairs containers with CBR, CBR with the header flag, VBR and an MPEG-2 rate, since the tag
  // frame and the flush are all that fills these files.
  const struct {
    const char* source;
    EncoderSettings settings;
  } cases[] = {{"empty.wav", CbrSettings(44100)},
               {"empty.aiff", CbrSettings(44100)},
               {"empty.flac", WithHeader(CbrSettings(44100))},
               {"empty.wav", VbrSettings(44100, 4)},
               {"empty22.wav", CbrSettings(22050, BE_MP3_MODE_MONO, 64)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const QString mp3 = path("empty.mp3");
    ProgressLog progress;
    // No samples is still a complete job: the result is true and no report is made.
    const SoundFileEncode outcome = EncodeSoundFile(path(c.source), mp3, c.settings, &progress);
    EXPECT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_TRUE(progress.calls.empty());
    // Collects what ffmpeg prints. With -v error a clean decode prints nothing, so text here is a
    // complaint even when the exit code is 0.
    QByteArray said;
    EXPECT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", mp3, "-f", "null", "-"}, &said), 0);
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    for (const QString& fault : Mp3valFaults(mp3))
      EXPECT_TRUE(fault.contains("Too few MPEG frames")) << fault.toStdString();
    EXPECT_EQ(ScanMp3(mp3).unparsedBytes, 0);
    // One frame lasts about 0.026 s, both 1152 samples at 44100 Hz and 576 at 22050 Hz, so the
    // limit allows at most one frame of decoded sound.
    EXPECT_LT(ProbeDecodedDuration(mp3), 0.03);
    // The next case writes to the same name, so it must not find this one's output.
    QFile::remove(mp3);
  }
}

// What was there is encoded and stays; the job is not a whole one.
TEST_F(EncodeSndFileTest, SourceShorterThanItsHeaderEndsWithItsDataAndIsIncomplete) {
  // Two seconds are 88200 frames. The adjusted info claims four times that, 352800, and both
  // numbers must appear in the failure text.
  const QString source = path("short.wav");
  const QString mp3 = path("short.mp3");
  WriteSoundFile(source, kWav16, 44100, 2, 2.0);
  ProgressLog progress;
  // The header promises far more than the file holds.
  const SoundFileEncode outcome = EncodeSoundFile(
      source, mp3, CbrSettings(44100), &progress, [](SF_INFO& info) { info.frames *= 4; });
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.failure, "only 88200 of the 352800 sample frames its header promises could be read");
  // 88200 frames fill 77 chunks, the last one short.
  EXPECT_TRUE(progress.calls.empty()) << "the data ends before chunk 128";
  ExpectValidMp3(mp3);
  // outcome.info still holds the true 88200 frames, as adjust worked on a copy.
  ExpectDurationOf(mp3, outcome.info.frames, 44100);
}

// Puts a 32-bit size into the file at offset, little- or big-endian as its format has it.
void PutSize(const QString& file, qint64 offset, quint32 size, bool bigEndian) {
  // ReadWrite keeps the rest of the file; WriteOnly alone would empty it on opening.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes(4, '\0');
  // The loop takes the low byte first and picks its place by byte order: 258 becomes 02 01 00 00
  // for WAV and 00 00 01 02 for AIFF.
  for (int i = 0; i < 4; ++i) bytes[bigEndian ? 3 - i : i] = char(size >> (8 * i) & 0xFF);
  ASSERT_TRUE(f.seek(offset));
  ASSERT_EQ(f.write(bytes), 4);
}

// Gives the offset of the first match of the four-letter id, whose size field starts 4 bytes
// further on. -1 means the id was not found or the file did not open.
qint64 ChunkOffset(const QString& file, const char* id) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.readAll().indexOf(id);
}

constexpr int kAiff16 = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;

// A file written whole and then shortened, so that its header promises more than is left.
struct CutCase {
  const char* name;
  int format;
  qint64 keptBytes;  // the file is cut to these
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileCutTest : public EncodeSndFileTest, public testing::WithParamInterface<CutCase> {};

// libsndfile reads a cut file to its cut; only the header tells that more was written.
TEST_P(EncodeSndFileCutTest, IsEncodedToItsCutAndIsIncomplete) {
  const QString source = path("cut");
  const QString mp3 = path("cut.mp3");
  WriteSoundFile(source, GetParam().format, 44100, 2, 2.0);
  // resize cuts the end and leaves the header alone, so the sizes in it still describe the full
  // two seconds.
  ASSERT_TRUE(QFile::resize(source, GetParam().keptBytes));
  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, CbrSettings(44100), nullptr);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.failure, "the file is shorter than its header says");
  ExpectValidMp3(mp3);
  // libsndfile's frame count already stops at the cut, so the MP3 must last as long as what is
  // left.
  ExpectDurationOf(mp3, outcome.info.frames, 44100);
}

// Each size is the header plus 44100 frames of 4 bytes. WAV has 44 header bytes; AIFF has 54, made
// of 12 for FORM, 26 for COMM and 16 for the start of SSND.
INSTANTIATE_TEST_SUITE_P(Formats, EncodeSndFileCutTest,
                         testing::Values(CutCase{"wav", kWav16, 44 + 44100 * 4},  // cut after one second
                                         CutCase{"aiff", kAiff16, 54 + 44100 * 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which of the two size fields to overwrite and with what; 1 marks a field to leave alone, so it
// cannot be used as a size to test.
struct OpenLengthCase {
  const char* name;
  int format;
  const char* container;  // "RIFF" or "FORM", at offset 0
  quint32 containerSize;  // 1: left as written
  const char* dataChunk;
  quint32 dataSize;       // 1: left as written
};
void PrintTo(const OpenLengthCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileOpenLengthTest : public EncodeSndFileTest,
                                    public testing::WithParamInterface<OpenLengthCase> {};

// A recorder leaves the sizes open until it stops: what the file holds so far is encoded, but the
// job is not a whole one, so its source is never taken for read to its end.
TEST_P(EncodeSndFileOpenLengthTest, IsEncodedAsFarAsItGoesAndIsIncomplete) {
  const OpenLengthCase& c = GetParam();
  const QString source = path("recording");
  const QString mp3 = path("recording.mp3");
  WriteSoundFile(source, c.format, 44100, 2, 1.0);
  // WAV keeps its sizes little-endian and AIFF big-endian.
  const bool bigEndian = c.format == kAiff16;
  if (c.containerSize != 1) PutSize(source, 4, c.containerSize, bigEndian);
  // Skips the four id bytes to reach the size: data at offset 36 has its size at 40.
  if (c.dataSize != 1) PutSize(source, ChunkOffset(source, c.dataChunk) + 4, c.dataSize, bigEndian);
  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, CbrSettings(44100), nullptr);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.failure, "the file's header does not give its length: it may still be being written");
}

// Both 0 and FFFFFFFF stand for a size not yet known. Some cases change just one field, so a
// single open size must be enough to mark the source incomplete even when the other is exact.
INSTANTIATE_TEST_SUITE_P(
    Headers, EncodeSndFileOpenLengthTest,
    testing::Values(OpenLengthCase{"wav_sizes_ffffffff", kWav16, "RIFF", 0xFFFFFFFF, "data", 0xFFFFFFFF},
                    OpenLengthCase{"wav_riff_ffffffff", kWav16, "RIFF", 0xFFFFFFFF, "data", 1},
                    OpenLengthCase{"wav_data_ffffffff", kWav16, "RIFF", 1, "data", 0xFFFFFFFF},
                    OpenLengthCase{"wav_sizes_0", kWav16, "RIFF", 0, "data", 0},
                    OpenLengthCase{"wav_data_0", kWav16, "RIFF", 1, "data", 0},
                    OpenLengthCase{"aiff_sizes_ffffffff", kAiff16, "FORM", 0xFFFFFFFF, "SSND", 0xFFFFFFFF},
                    OpenLengthCase{"aiff_sizes_0", kAiff16, "FORM", 0, "SSND", 0},
                    OpenLengthCase{"aiff_ssnd_0", kAiff16, "FORM", 1, "SSND", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A FLAC written to a pipe says 0 for its length ("not known"): a stream that states none, read to
// its end. An AU written so says -1, which its format keeps for a recording not yet finished.
TEST_F(EncodeSndFileTest, StreamedFlacIsReadToItsEndAndStreamedAuIsIncomplete) {
  // The two formats follow the same path up to the result, where the meaning of an unstated length
  // parts them.
  for (const char* format : {"flac", "au"}) {
    SCOPED_TRACE(format);
    const QString source = path(QStringLiteral("streamed.") + format);
    QByteArray stream;
    QProcess ffmpeg;
    // A pipe cannot be rewound, so ffmpeg has no way to go back and fill in the length once it is
    // known.
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i", "sine=d=0.5", "-f", format, "pipe:1"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    stream = ffmpeg.readAllStandardOutput();
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(stream);
    out.close();
    const SoundFileEncode outcome = EncodeSoundFile(source, path("streamed.mp3"), CbrSettings(44100), nullptr);
    if (QByteArray(format) == "flac") {
      EXPECT_TRUE(outcome.result) << outcome.failure.toStdString();
      // Half a second at the sine source's default 44100 Hz is 22050 samples.
      ExpectDurationOf(path("streamed.mp3"), 22050, 44100);
    } else {
      EXPECT_FALSE(outcome.result);
      EXPECT_EQ(outcome.failure, "the file's header does not give its length: it may still be being written");
    }
  }
}

// The same files with their sizes as a finished writer leaves them are whole.
TEST_F(EncodeSndFileTest, ExactSizesAreAWholeSource) {
  // The counterpart to the cut and open-length tests: it fails if their checks also catch files
  // whose sizes are right.
  for (const int format : {kWav16, kAiff16, int(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), int(SF_FORMAT_AU | SF_FORMAT_PCM_16)}) {
    SCOPED_TRACE(format);
    const QString source = path("whole");
    WriteSoundFile(source, format, 44100, 2, 0.5);
    const SoundFileEncode outcome = EncodeSoundFile(source, path("whole.mp3"), CbrSettings(44100), nullptr);
    EXPECT_TRUE(outcome.result) << outcome.failure.toStdString();
    // The next format uses the same name, so the file is removed first.
    QFile::remove(source);
  }
}

// Settings that must be turned down, with a piece of the message that names the cause.
struct RefusedCase {
  const char* name;
  EncoderSettings settings;
  const char* reason;  // part of the failure text
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileRefusedTest : public EncodeSndFileTest, public testing::WithParamInterface<RefusedCase> {};

// A refusal has to come before the first read or write. Four seconds are enough for a report at
// chunk 128, so an encode that did start would show in the progress log as well as in the position
// and the file size.
TEST_P(EncodeSndFileRefusedTest, ReturnsFalseAndTouchesNothing) {
  const QString source = path("source.wav");
  const QString mp3 = path("out.mp3");
  WriteSoundFile(source, kWav16, 44100, 2, 4.0);
  ProgressLog progress;
  const SoundFileEncode outcome = EncodeSoundFile(source, mp3, GetParam().settings, &progress);
  EXPECT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.failure.contains(GetParam().reason)) << outcome.failure.toStdString();
  EXPECT_EQ(outcome.positionAfter, 0);
  // EncodeSoundFile creates the file before the routine runs, so it exists; size 0 shows that
  // neither the encoder nor the tag frame call wrote to it.
  EXPECT_EQ(QFileInfo(mp3).size(), 0);
  EXPECT_TRUE(progress.calls.empty());
}

// The source is a sound 44100 Hz file throughout, so the refusal comes from the record. 500 and
// 4000000 Hz lie outside the 1000 and 768000 Hz that the first table accepts.
INSTANTIATE_TEST_SUITE_P(
    Settings, EncodeSndFileRefusedTest,
    testing::Values(RefusedCase{"rate_500", CbrSettings(500), "Unsupported sample rate: 500 Hz"},
                    RefusedCase{"rate_0", CbrSettings(0), "Unsupported sample rate: 0 Hz"},
                    RefusedCase{"rate_damaged_header", CbrSettings(4000000), "4000000 Hz"},
                    RefusedCase{"mode_7", CbrSettings(44100, 7), "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// Picks the point at which writing fails, and with it the message to expect.
struct WriteFailureCase {
  const char* name;
  double seconds;
  const char* message;
  bool roomForTagFrame;  // the first write (LAME's tag frame, before any audio) still succeeds
};
void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class EncodeSndFileWriteFailureTest : public EncodeSndFileTest,
                         public testing::WithParamInterface<WriteFailureCase> {};

// The write end of a non-blocking pipe with room for `room` bytes only: writing more fails at once.
int PipeWithRoomFor(int room, int& readEnd) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK) != 0) return -1;
  readEnd = ends[0];
  // The kernel may grant more than was asked, so the capacity it returns is used for the sum and
  // not 4096.
  const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  // Fills all but the wanted room: a capacity of 4096 and a room of 417 take 3679 bytes. Nobody
  // reads the pipe, so the space never comes back.
  const std::vector<char> filler(size_t(std::max(capacity - room, 0)), 'x');
  if (capacity < room || ::write(ends[1], filler.data(), filler.size()) != ssize_t(filler.size())) return -1;
  return ends[1];
}

TEST_P(EncodeSndFileWriteFailureTest, RaisesItsMessage) {
  const QString source = path("source.wav");
  WriteSoundFile(source, kWav16, 44100, 2, GetParam().seconds);
  int readEnd = -1;
  int output = -1;
  if (GetParam().roomForTagFrame) {
    ASSERT_TRUE(EncodeSoundFile(source, path("whole.mp3"), CbrSettings(44100)).result);
    // The room must match the tag frame exactly, so the same source and settings are encoded once
    // beforehand to measure it. With less room the first write would fail, and with more a later
    // one could succeed.
    output = PipeWithRoomFor(ScanMp3(path("whole.mp3")).frames.at(0).size, readEnd);
  } else {
    // Every write to this device fails for lack of space, so the first one already does.
    output = ::open("/dev/full", O_WRONLY);
  }
  ASSERT_GE(output, 0);
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  try {
    EncodeSndFile(file, output, info, CbrSettings(44100), {});
    // Reached only if the routine returns, which would mean that the failed write went unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
    // The handler also takes derived classes, so the class name is checked to pin the exact type.
    EXPECT_STREQ(e.className(), "Exception");
  }
  ::close(output);
  // The read end stays open until the encode is over; closed earlier, it would turn the full pipe
  // into a broken one and raise SIGPIPE.
  if (readEnd >= 0) ::close(readEnd);
  sf_close(file);
}

// One second gives plenty of audio to write during the loop. 0.005 s is about 220 frames, less
// than one chunk, so the audio is first written by the final flush.
INSTANTIATE_TEST_SUITE_P(
    Output, EncodeSndFileWriteFailureTest,
    testing::Values(WriteFailureCase{"chunk", 1.0, "Erreur d'écriture", false},
                    // Too short for LAME to emit an audio frame before the flush.
                    WriteFailureCase{"flush", 0.005, "Erreur à la dernière écriture", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The source has to open normally and fail only later, so the descriptor is changed underneath
// libsndfile once it has read the header.
TEST_F(EncodeSndFileTest, FailedReadRaisesErreurDeLecture) {
  const QString source = path("source.wav");
  WriteSoundFile(source, kWav16, 44100, 2, 1.0);
  const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
  SF_INFO info{};
  // The last argument gives the descriptor to libsndfile, so sf_close closes it and the test does
  // not.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, 1);
  ASSERT_NE(file, nullptr);
  // The descriptor now refers to a folder, so every further read fails.
  const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
  // dup2 keeps the number and changes what it refers to, so libsndfile goes on using fd and its
  // reads fail, as a folder cannot be read like a file.
  ASSERT_EQ(::dup2(folder, fd), fd);
  ::close(folder);
  // An ordinary writable file, so that the exception can only come from the reading side.
  const int output = ::open(QFile::encodeName(path("out.mp3")).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
  try {
    EncodeSndFile(file, output, info, CbrSettings(44100), {});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Erreur de lecture");
  }
  ::close(output);
  sf_close(file);
}

}  // namespace
}  // namespace velmo::test
