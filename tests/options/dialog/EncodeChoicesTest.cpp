// Rows set up through the dialog, then encoded with their own records: the files must carry what
// was chosen (VBR within its limits with a matching tag, mono, the CBR rate).

#include "tests/options/dialog/DialogFixture.h"
#include "tests/support/Mp3Inspect.h"

#include "lame_enc/lame_enc.h"
#include "velmo/engine/MP3export.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <algorithm>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Full-scale noise: left to itself VBR would climb to the top rate.
void WriteNoise(const QString& path, int sampleRate, int channels, double seconds) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_TRUE(file) << sf_strerror(nullptr);
  // The fixed seed gives the same noise in every run, so the bitrates it leads to are repeatable.
  QRandomGenerator random(4711);
  std::vector<short> samples(size_t(seconds * sampleRate) * size_t(channels));
  // bounded gives 0 to 65535, and taking off 32768 spreads that over the whole range of a short,
  // -32768 to 32767. The cast to int comes first because the subtraction would wrap around in
  // unsigned arithmetic.
  for (short& s : samples) s = short(int(random.bounded(65536u)) - 32768);
  // The count is in frames of one sample per channel, hence the division: 3 seconds of 44.1 kHz
  // stereo are 264600 values and 132300 frames.
  sf_writef_short(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
  sf_close(file);
}

// What the encoder thread does for one row: its record with the source's rate, the destination
// written, the VBR tag put in place after closing.
void EncodeRow(const QString& source, const JobRow& row) {
  SF_INFO info{};
  SNDFILE* input = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  ASSERT_TRUE(input) << sf_strerror(nullptr);
  // A copy, so the source's rate does not get into the row's own record.
  EncoderSettings settings = row.settings;
  settings.dwSampleRate = uint32_t(info.samplerate);
  const int output = ::open(QFile::encodeName(row.resultPath).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(output, 0) << row.resultPath.toStdString();
  const EncodeOutcome outcome = EncodeSndFile(input, output, info, settings, {});
  // Both files are closed before the outcome is asserted, because a failing ASSERT returns at once
  // and would leave them open.
  sf_close(input);
  ::close(output);
  ASSERT_TRUE(outcome.isCompleted()) << outcome.reason.toStdString();
  // Runs after the close, when the file is complete, and on the thread that encoded, since the
  // layer keeps the tag per thread.
  if (settings.bWriteVBRHeader) {
    ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(row.resultPath).constData()), BE_ERR_SUCCESSFUL);
  }
}

// Key names and section wrappers are switched off, so ffprobe prints the bare number for the first
// audio stream. The result is -1 when ffprobe fails and 0 when its output is no number.
int ProbeChannels(const QString& path) {
  QByteArray out;
  if (RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=channels", "-of", "default=noprint_wrappers=1:nokey=1", path},
                 &out) != 0)
    return -1;
  return out.trimmed().toInt();
}

class EncodingConfirmedRows : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_TRUE(work.isValid());
    QDir(work.path()).mkdir("in");
    // Kept apart from the sources, so a row whose destination the dialog did not change still
    // points into "in" and is noticed.
    QDir(work.path()).mkdir("out");
    CreateDialog();
  }
  QString In(const QString& name) const { return work.filePath("in/" + name); }
  QString Out() const { return work.filePath("out"); }

  // Rows for the sources as "Add files..." makes them: destination beside the source, template copy.
  void AddSources(const QStringList& names) {
    for (const QString& name : names) {
      // completeBaseName drops only the last suffix, so "quiet.wav" starts out with "quiet.mp3"
      // beside it.
      AddRow(name, In(QFileInfo(name).completeBaseName() + ".mp3"));
      // Replaces the earlier VBR record that AddRow puts into the row.
      rows.back().settings = settingsTemplate;
    }
  }

  QTemporaryDir work;
};

TEST_F(EncodingConfirmedRows, Vbr64To256GivesVbrFilesWithinTheLimitsAndAMatchingTagCount) {
  WriteSoundFile(In("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0, 0.02);
  WriteNoise(In("noise.wav"), 44100, 2, 3.0);
  AddSources({"quiet.wav", "noise.wav"});
  ASSERT_NO_FATAL_FAILURE(Open());
  // Typed with a trailing slash here and without one in the CBR test; the rows must end up
  // directly in the same folder either way.
  ASSERT_NO_FATAL_FAILURE(TypeDestination(Out() + "/"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->EncodeType, "VBR"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->MinBitrateValue, "64Kbps"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->MaxBitrateValue, "256Kbps"));
  ASSERT_NO_FATAL_FAILURE(SetVbrQuality(4));
  ClickOk();
  ApplyToSelectedRows();

  // Both start beyond any MP3 bitrate, so the first row is certain to replace them.
  int lowest = 1000, highest = 0;
  for (const JobRow& row : rows) {
    SCOPED_TRACE(row.caption.toStdString());
    ASSERT_EQ(QFileInfo(row.resultPath).absolutePath(), Out());
    ASSERT_NO_FATAL_FAILURE(EncodeRow(In(row.caption), row));
    EXPECT_EQ(Mp3valFaults(row.resultPath), QStringList());
    const Mp3Scan scan = ScanMp3(row.resultPath);
    ASSERT_TRUE(scan.readable);
    EXPECT_EQ(scan.unparsedBytes, 0);
    EXPECT_EQ(scan.tagName, "Xing");
    ASSERT_TRUE(scan.tagFrames);
    // The first frame carries the tag and may have a bitrate of its own, so it is left out of both
    // the count and the limits.
    const std::vector<Mp3Frame> audio(scan.frames.begin() + 1, scan.frames.end());
    EXPECT_EQ(*scan.tagFrames, audio.size());
    ASSERT_FALSE(audio.empty());
    // Both results are dereferenced below, so an empty list has to stop the test before this
    // point.
    const auto [slowest, fastest] = std::minmax_element(
        audio.begin(), audio.end(),
        [](const Mp3Frame& a, const Mp3Frame& b) { return a.bitrateKbps < b.bitrateKbps; });
    EXPECT_GE(slowest->bitrateKbps, 64);
    EXPECT_LE(fastest->bitrateKbps, 256);
    lowest = std::min(lowest, slowest->bitrateKbps);
    highest = std::max(highest, fastest->bitrateKbps);
    // Played at the right speed: a wrong channel layout would halve or double it.
    EXPECT_NEAR(ProbeDuration(row.resultPath), 3.0, 0.1);
  }
  // The quiet tone sits at the minimum and the noise at the maximum: both limits did their work.
  EXPECT_EQ(lowest, 64);
  EXPECT_EQ(highest, 256);
}

TEST_F(EncodingConfirmedRows, Cbr192MonoGivesSingleChannelFilesAtThatRate) {
  WriteWav(In("stereo.wav"), 44100, 2, 2.0);
  WriteWav(In("mono.wav"), 44100, 1, 2.0);
  WriteSoundFile(In("stereo.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 2, 2.0);
  AddSources({"stereo.wav", "mono.wav", "stereo.aiff"});
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeDestination(Out()));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->BitrateValue, "192Kbps"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->QualityValue, "High"));
  // The third button is to select mono, which the channel count and the mode of each frame confirm
  // below.
  ASSERT_NO_FATAL_FAILURE(ClickMode(2));
  ClickOk();
  ApplyToSelectedRows();

  for (const JobRow& row : rows) {
    SCOPED_TRACE(row.caption.toStdString());
    // Encoding and checking stay in one pass: AddSources gives stereo.wav and stereo.aiff the same
    // MP3 name, and EncodeRow truncates its destination, so a later row may replace an earlier
    // file.
    ASSERT_NO_FATAL_FAILURE(EncodeRow(In(row.caption), row));
    EXPECT_EQ(ProbeChannels(row.resultPath), 1);
    EXPECT_NEAR(ProbeDuration(row.resultPath), 2.0, 0.1);
    EXPECT_EQ(Mp3valFaults(row.resultPath), QStringList());
    const Mp3Scan scan = ScanMp3(row.resultPath);
    ASSERT_TRUE(scan.readable);
    EXPECT_EQ(scan.unparsedBytes, 0);
    ASSERT_FALSE(scan.frames.empty());
    // Searches for the first frame that breaks the rule, so the message can name it. The message
    // is put together only on failure, when the iterator points at a real frame and not at the
    // end.
    const auto differing = std::find_if(scan.frames.begin(), scan.frames.end(), [](const Mp3Frame& f) {
      return f.bitrateKbps != 192 || f.channelMode != BE_MP3_MODE_MONO;
    });
    EXPECT_TRUE(differing == scan.frames.end())
        << "frame at byte " << differing->offset << ": " << differing->bitrateKbps
        << " kbit/s, channel mode " << differing->channelMode;
  }
}

}  // namespace
}  // namespace velmo::test
