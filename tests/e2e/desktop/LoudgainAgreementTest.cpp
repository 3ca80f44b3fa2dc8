// The ReplayGain values velmo --replaygain writes agree with loudgain's, which decodes the finished
// MP3 as players do: for noise, music-like and mono sources, a sine, a quiet one and sources whose
// MP3s play above full scale, track by track, and over an album encoded in one process. loudgain measures copies of the MP3s in its
// print-only mode, so the files read back are the ones velmo wrote.
#include "tests/e2e/desktop/LibraryRunFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/tags/TagFixtures.h"

#include <QStandardPaths>
#include <cmath>
#include <map>

namespace velmo::test {
namespace {

// A source made by sox from nothing: `inputChannels` synthesised waves (more than two are mixed
// down by the effects) written as `channels` channels of 16-bit PCM at 44.1 kHz.
struct SoxSource {
  int inputChannels;
  int channels;
  QStringList effects;  // "synth …" and what follows it
};

void MakeSource(const QString& path, const SoxSource& source) {
  QByteArray output;
  ASSERT_EQ(RunProgram("sox", QStringList{"-R", "-D", "-r", "44100", "-c", QString::number(source.inputChannels), "-n",
                                          "-b", "16", "-c", QString::number(source.channels), path} +
                                  source.effects,
                       &output),
            0)
      << output.constData();
}

// Six tones under a slow tremolo, three per side: chords whose loudness moves as music's does.
const SoxSource kMusicLike{6,
                           2,
                           {"synth", "8", "sine", "220", "sine", "277", "sine", "330", "sine", "440", "sine", "554",
                            "sine", "660", "remix", "1v0.25,3v0.25,5v0.25", "2v0.25,4v0.25,6v0.25", "tremolo", "1.5",
                            "60"}};

struct LoudgainValues {
  double gain = NAN;  // dB
  double peak = NAN;  // loudgain's true peak, 1.0 = full scale
};

// loudgain's values for each MP3 (copied first, into a folder of their own) and, with album, the
// album's under the key "Album".
std::map<QString, LoudgainValues> Loudgain(const QStringList& mp3s, bool album) {
  QTemporaryDir copies;
  QStringList arguments{"-q", "-s", "s", "-O"};
  if (album) arguments << "-a";
  for (const QString& mp3 : mp3s) {
    const QString copy = copies.filePath(QFileInfo(mp3).fileName());
    EXPECT_TRUE(QFile::copy(mp3, copy)) << mp3.toStdString();
    arguments << copy;
  }
  QProcess loudgain;
  loudgain.start("loudgain", arguments);
  EXPECT_TRUE(loudgain.waitForFinished(120000));
  EXPECT_EQ(loudgain.exitCode(), 0) << loudgain.readAllStandardError().constData();
  // "File  Loudness  Range  True_Peak  True_Peak_dBTP  Reference  Will_clip  Clip_prevent  Gain  …"
  std::map<QString, LoudgainValues> values;
  const QList<QByteArray> lines = loudgain.readAllStandardOutput().split('\n');
  for (const QByteArray& line : lines.mid(1)) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() < 9) continue;
    values[QFileInfo(QString::fromUtf8(fields[0])).fileName()] = {fields[8].split(' ')[0].toDouble(),
                                                                  fields[3].toDouble()};
  }
  return values;
}

double Decibels(double amplitude) { return 20 * std::log10(amplitude); }

// "-3.77 dB" → -3.77; "0.269177" → 0.269177.
double Number(const QString& text) { return text.section(u' ', 0, 0).toDouble(); }

class LoudgainAgreement : public LibraryRunFixture {
 protected:
  void SetUp() override {
    LibraryRunFixture::SetUp();
    if (QStandardPaths::findExecutable("loudgain").isEmpty()) GTEST_SKIP() << "loudgain is not installed";
  }
  // Runs velmo --replaygain on the sources (paths in the test's folder) into out/; the MP3s in the
  // sources' order.
  QStringList EncodeWithReplayGain(const QStringList& sources, const QStringList& options = {}) {
    QByteArray errors;
    EXPECT_EQ(RunVelmo(QStringList{"-ex", "--replaygain", "-o", "out"} + options + sources, &errors), 0)
        << errors.constData();
    QStringList mp3s;
    for (const QString& source : sources) {
      const QString name = QFileInfo(source).completeBaseName() + ".mp3";
      const QStringList found = Tree("out").filter(u'/' + name);
      EXPECT_EQ(found.size(), 1) << name.toStdString() << ": " << Tree("out").join(' ').toStdString();
      mp3s << Path("out/" + found.value(0));
    }
    return mp3s;
  }
};

TEST_F(LoudgainAgreement, TrackGainsAndPeaksAgreeWithLoudgainOnTheMp3s) {
  const struct {
    const char* name;
    SoxSource source;
    QStringList options;
    bool playsAboveFullScale;  // the MP3's decode overshoots 1.0
  } cases[] = {
      {"white-noise", {2, 2, {"synth", "8", "whitenoise", "vol", "0.5"}}, {}, true},
      {"pink-noise", {2, 2, {"synth", "8", "pinknoise", "vol", "0.3"}}, {}, false},
      {"music-like", kMusicLike, {}, false},
      {"mono-as-stereo", {1, 1, {"synth", "8", "pinknoise", "vol", "0.3"}}, {"--mode", "stereo"}, false},
      {"sine", {2, 2, {"synth", "8", "sine", "1000", "vol", "0.5"}}, {}, false},
      {"quiet", {2, 2, {"synth", "8", "pinknoise", "vol", "0.005"}}, {}, false},
      // Barely more than one 400 ms block: every sample the player drops or keeps weighs.
      {"short", {2, 2, {"synth", "0.45", "pinknoise", "vol", "0.3"}}, {}, false},
      // A square wave clipped at full scale: its encode overshoots at every edge.
      {"clipped-square", {2, 2, {"synth", "5", "square", "200", "vol", "1.0", "gain", "6"}}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each in a folder of its own: an album of one track.
    const QString source = QStringLiteral("src/%1/%1.wav").arg(c.name);
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QFileInfo(source).path()));
    MakeSource(Path(source), c.source);
    const QString mp3 = EncodeWithReplayGain({source}, c.options).value(0);
    const auto texts = UserTexts(mp3);
    ASSERT_TRUE(texts.count("REPLAYGAIN_TRACK_GAIN") && texts.count("REPLAYGAIN_TRACK_PEAK") &&
                texts.count("REPLAYGAIN_ALBUM_PEAK"));
    const LoudgainValues theirs = Loudgain({mp3}, false)[QFileInfo(mp3).fileName()];
    EXPECT_NEAR(Number(texts.at("REPLAYGAIN_TRACK_GAIN")), theirs.gain, 0.1);
    // Ours is the float decode's sample peak, as ffmpeg's float decoder finds it, above full
    // scale too; the album's (of this one track) is stored as the track's.
    const double peak = Number(texts.at("REPLAYGAIN_TRACK_PEAK"));
    EXPECT_NEAR(peak, SamplePeak(DecodeMp3Float(mp3)), 1e-5);
    EXPECT_EQ(texts.at("REPLAYGAIN_ALBUM_PEAK"), texts.at("REPLAYGAIN_TRACK_PEAK"));
    EXPECT_EQ(peak > 1.0, c.playsAboveFullScale) << peak;
    if (!c.playsAboveFullScale) {
      // loudgain's is the true peak between the samples: never lower than ours, and above it by
      // what the peaks between samples add.
      EXPECT_LE(Decibels(peak), Decibels(theirs.peak) + 0.05) << peak << " against " << theirs.peak;
      EXPECT_GE(Decibels(peak), Decibels(theirs.peak) - 0.5) << peak << " against " << theirs.peak;
    } else {
      // loudgain decodes to 16 bits, which clip at full scale: its true peak is the clipped wave's
      // overshoot between samples, above 1.0 but below what the MP3 plays.
      EXPECT_GT(theirs.peak, 1.0);
      EXPECT_GT(peak, theirs.peak);
    }
  }
}

TEST_F(LoudgainAgreement, AnAlbumEncodedInOneProcessGetsLoudgainsAlbumGain) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("album"));
  MakeSource(Path("album/1.wav"), {2, 2, {"synth", "7", "pinknoise", "vol", "0.3"}});
  MakeSource(Path("album/2.wav"), kMusicLike);
  MakeSource(Path("album/3.wav"), {1, 1, {"synth", "5", "sine", "500", "vol", "0.2"}});
  const QStringList mp3s = EncodeWithReplayGain({"album/1.wav", "album/2.wav", "album/3.wav"});
  const std::map<QString, LoudgainValues> theirs = Loudgain(mp3s, true);
  ASSERT_TRUE(theirs.count("Album"));
  for (const QString& mp3 : mp3s) {
    SCOPED_TRACE(mp3.toStdString());
    const auto texts = UserTexts(mp3);
    ASSERT_TRUE(texts.count("REPLAYGAIN_ALBUM_GAIN"));
    EXPECT_NEAR(Number(texts.at("REPLAYGAIN_ALBUM_GAIN")), theirs.at("Album").gain, 0.1);
    EXPECT_NEAR(Number(texts.at("REPLAYGAIN_TRACK_GAIN")), theirs.at(QFileInfo(mp3).fileName()).gain, 0.1);
  }
}

}  // namespace
}  // namespace velmo::test
