// ReplayGain in the MP3 as the encoding writes it: the tag with room before the audio, the track's
// frames once it is encoded, the album's frames in place later, read back with TagLib.
#include "tests/support/Mp3Inspect.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/engine/Loudness.h"
#include "velmo/engine/MP3export.h"
#include "velmo/tags/ReplayGainTags.h"
#include "velmo/tags/TagText.h"
#include "velmo/tags/WriteSourceTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>
#include <functional>
#include <map>

namespace velmo::test {
namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TagLayout LayoutOf(const QString& mp3) {
  const Result<TagLayout> layout = ParseTagLayout(Contents(mp3));
  EXPECT_TRUE(layout) << layout.reason().toStdString();
  return layout ? *layout : TagLayout{};
}

ReplayGainValues ValuesOf(const ReplayGain& measured) {
  return {measured.hasGain(), measured.gain(), measured.peak};
}

// An encoding job with ReplayGain: tag with room, encode with a meter, the track's frames, close,
// LAME's tag frame. Returns the meter for the album.
LoudnessMeter EncodeWithGain(const QString& source, const QString& mp3) {
  LoudnessMeter meter;
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return meter;
  const int output = ::open(QFile::encodeName(mp3).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  GainRoom room;
  WriteSourceTags(source, output, {}, &room);
  EncoderSettings settings = DefaultSettings;
  settings.dwSampleRate = uint32_t(info.samplerate);
  EXPECT_TRUE(EncodeSndFile(file, output, info, settings, {}, &meter).isCompleted());
  const Result<> track = WriteTrackGain(output, room, ValuesOf(MeasureTrack({&meter})));
  EXPECT_TRUE(track) << track.reason().toStdString();
  sf_close(file);
  ::close(output);
  beWriteVBRHeader(QFile::encodeName(mp3).constData());
  return meter;
}

QString Noise(const QString& path, const char* level) {
  QByteArray output;
  EXPECT_EQ(RunProgram("sox", {"-R", "-D", "-n", "-b", "16", "-r", "44100", "-c", "2", path, "synth", "2",
                               "pinknoise", "vol", level},
                       &output),
            0)
      << output.constData();
  return path;
}

void ExpectClean(const QString& mp3) {
  const QStringList faults = Mp3valFaults(mp3);
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  const Mp3Scan scan = ScanMp3(mp3);
  EXPECT_EQ(scan.audioStart, LayoutOf(mp3).end);
  EXPECT_EQ(scan.unparsedBytes, 0);
  EXPECT_EQ(scan.tagName, "Info");
}

TEST(ReplayGainText, TwoDecimalsAndTheUnitSixDecimalsForThePeak) {
  const std::vector<std::pair<double, const char*>> gains = {
      {-6.544, "-6.54 dB"}, {-6.546, "-6.55 dB"}, {2.1, "2.10 dB"}, {-0.004, "0.00 dB"}, {-18.0, "-18.00 dB"}};
  for (const auto& [gain, text] : gains) EXPECT_EQ(GainText(gain), text) << gain;
  EXPECT_EQ(PeakText(0.9876544), "0.987654");
  EXPECT_EQ(PeakText(1.0), "1.000000");
  EXPECT_EQ(PeakText(1.2474934), "1.247493");  // a decode above full scale, kept as it is
  EXPECT_EQ(ReferenceLoudnessText(), "-18.00 LUFS");
}

// The source's own tags stay as they are; the track's values are the meter's.
TEST(ReplayGainTags, TrackFramesBesideTheSourceTags) {
  QTemporaryDir dir;
  const TaggedKind& flac = TaggedKinds().front();
  ASSERT_STREQ(flac.name, "flac");
  const QString source = MakeTaggedSource(flac, dir.path()), mp3 = dir.filePath("out.mp3");
  const LoudnessMeter meter = EncodeWithGain(source, mp3);
  const ReplayGain track = MeasureTrack({&meter});
  ASSERT_TRUE(track.hasGain());

  const Mp3Tags read = ReadMp3Tags(mp3);
  for (const TagField& field : TagFields())
    EXPECT_EQ(read.tags.*field.member, FixtureValues().*field.member) << field.name;
  ASSERT_EQ(read.tags.pictures.size(), 1u);
  const std::map<QString, QString> texts = UserTexts(mp3);
  EXPECT_EQ(texts, (std::map<QString, QString>{{"REPLAYGAIN_TRACK_GAIN", GainText(track.gain())},
                                               {"REPLAYGAIN_TRACK_PEAK", PeakText(track.peak)},
                                               {"REPLAYGAIN_REFERENCE_LOUDNESS", "-18.00 LUFS"}}));
  EXPECT_GE(LayoutOf(mp3).room(), 2 * 48);  // the album's two frames to come
  ExpectClean(mp3);
}

TEST(ReplayGainTags, SourceWithoutTagsGetsATagForTheGain) {
  QTemporaryDir dir;
  const QString mp3 = dir.filePath("out.mp3");
  EncodeWithGain(Noise(dir.filePath("plain.wav"), "0.3"), mp3);
  EXPECT_EQ(UserTexts(mp3).size(), 3u);
  ExpectClean(mp3);
}

// Measured values replace the source's: those describe the source's encoding, not this MP3.
// Without measuring, the tag copy carries none, as it never has.
TEST(ReplayGainTags, SourcesOwnReplayGainIsNotCarriedOver) {
  QTemporaryDir dir;
  const QString source = dir.filePath("gain.flac");
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anoisesrc=d=2:a=0.2:r=44100", "-ac", "2",
                                  "-metadata", "REPLAYGAIN_TRACK_GAIN=+9.99 dB", "-metadata",
                                  "REPLAYGAIN_TRACK_PEAK=0.123456", "-metadata", "title=Gain", source}),
            0);
  const QString measured = dir.filePath("measured.mp3");
  EncodeWithGain(source, measured);
  EXPECT_NE(UserTexts(measured)["REPLAYGAIN_TRACK_GAIN"], "+9.99 dB");
  EXPECT_NE(UserTexts(measured)["REPLAYGAIN_TRACK_PEAK"], "0.123456");

  const QString copied = dir.filePath("copied.mp3");
  const int output = ::open(QFile::encodeName(copied).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  WriteSourceTags(source, output, {});
  ::close(output);
  EXPECT_TRUE(UserTexts(copied).empty());
  EXPECT_EQ(ReadMp3Tags(copied).tags.title, "Gain");
}

// Three tracks at different levels: one album gain in all three, each its own track gain; the
// audio behind the tags is not touched.
TEST(ReplayGainTags, AlbumFramesGoIntoEveryTrackInPlace) {
  QTemporaryDir dir;
  std::vector<LoudnessMeter> meters;
  QStringList mp3s;
  for (const char* level : {"0.05", "0.2", "0.6"}) {
    const QString mp3 = dir.filePath(QStringLiteral("track%1.mp3").arg(mp3s.size()));
    meters.push_back(EncodeWithGain(Noise(dir.filePath(QStringLiteral("track%1.wav").arg(mp3s.size())), level), mp3));
    mp3s << mp3;
  }
  const ReplayGain album = MeasureAlbum({&meters[0], &meters[1], &meters[2]});
  QStringList trackGains;
  for (int i = 0; i < 3; ++i) {
    const QByteArray before = Contents(mp3s[i]);
    const Result<> update = WriteAlbumGain(mp3s[i], ValuesOf(album));
    ASSERT_TRUE(update) << update.reason().toStdString();
    const QByteArray after = Contents(mp3s[i]);
    ASSERT_EQ(after.size(), before.size());
    const qint64 tagEnd = LayoutOf(mp3s[i]).end;
    EXPECT_EQ(after.mid(tagEnd), before.mid(tagEnd));

    std::map<QString, QString> texts = UserTexts(mp3s[i]);
    EXPECT_EQ(texts["REPLAYGAIN_ALBUM_GAIN"], GainText(album.gain()));
    EXPECT_EQ(texts["REPLAYGAIN_ALBUM_PEAK"], PeakText(album.peak));
    EXPECT_EQ(texts["REPLAYGAIN_TRACK_GAIN"], GainText(MeasureTrack({&meters[size_t(i)]}).gain()));
    trackGains << texts["REPLAYGAIN_TRACK_GAIN"];
    EXPECT_EQ(texts.size(), 5u);
    ExpectClean(mp3s[i]);
  }
  EXPECT_EQ(QSet<QString>(trackGains.begin(), trackGains.end()).size(), 3);
  EXPECT_EQ(PeakText(album.peak), UserTexts(mp3s[2])["REPLAYGAIN_TRACK_PEAK"]);
}

class AlbumUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    mp3_ = dir_.filePath("track.mp3");
    EncodeWithGain(Noise(dir_.filePath("track.wav"), "0.3"), mp3_);
    before_ = Contents(mp3_);
  }
  std::map<QString, QString> OldTexts() const {
    std::map<QString, QString> texts = UserTexts(mp3_);
    texts.erase("REPLAYGAIN_ALBUM_GAIN");
    texts.erase("REPLAYGAIN_ALBUM_PEAK");
    return texts;
  }

  QTemporaryDir dir_;
  QString mp3_;
  QByteArray before_;
  const ReplayGainValues album_{true, -7.25, 0.875};
};

// A process killed between writing the hidden frames and showing them leaves the old tag, whole;
// so does any part of the frame ID that reached the disk before a power loss. A later update
// writes over what the dead one left.
TEST_F(AlbumUpdateTest, KillDuringTheUpdateLeavesTheOldTagOrTheNew) {
  const std::map<QString, QString> old = UserTexts(mp3_);
  ASSERT_EQ(old.size(), 3u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static_cast<void>(WriteAlbumGain(mp3_, album_, [] { ::raise(SIGKILL); }));  // killed before it returns
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_NE(Contents(mp3_), before_);  // the hidden frames are there
  EXPECT_EQ(UserTexts(mp3_), old);
  ExpectClean(mp3_);

  // The hidden frames start where the padding did, and are padding to a reader.
  const qint64 idAt = LayoutOf(mp3_).paddingStart;
  const Result<TagLayout> oldLayout = ParseTagLayout(before_);
  ASSERT_TRUE(oldLayout);
  EXPECT_EQ(idAt, oldLayout->paddingStart);
  std::map<QString, QString> expected = old;
  expected["REPLAYGAIN_ALBUM_GAIN"] = "-7.25 dB";
  expected["REPLAYGAIN_ALBUM_PEAK"] = "0.875000";
  // Part of the ID on disk (a sector torn by a power loss): no valid frame ID, so the old frames
  // alone, or, for TagLib, which reads "TXX" as the ID3v2.2 name of TXXX, the new ones.
  for (int shown = 1; shown <= 3; ++shown) {
    const QString torn = dir_.filePath(QStringLiteral("torn%1.mp3").arg(shown));
    ASSERT_TRUE(QFile::copy(mp3_, torn));
    const int fd = ::open(QFile::encodeName(torn).constData(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "TXXX", size_t(shown), idAt), shown);
    ::close(fd);
    const std::map<QString, QString> texts = UserTexts(torn);
    EXPECT_TRUE(texts == old || texts == expected) << shown << " bytes of the ID";
    EXPECT_TRUE(Mp3valFaults(torn).isEmpty());
  }

  const Result<> update = WriteAlbumGain(mp3_, album_);
  ASSERT_TRUE(update) << update.reason().toStdString();
  EXPECT_EQ(UserTexts(mp3_), expected);
  ExpectClean(mp3_);
}

TEST_F(AlbumUpdateTest, RefusalsChangeNothing) {
  // Each refusal says why, naming the file, and leaves every byte as it was.
  ASSERT_TRUE(WriteAlbumGain(mp3_, album_));
  const QByteArray written = Contents(mp3_);
  const Result<> again = WriteAlbumGain(mp3_, {true, -3.0, 0.5});
  EXPECT_EQ(again.reason(), mp3_ + ": the ID3v2 tag already holds REPLAYGAIN_ALBUM_GAIN");
  EXPECT_EQ(Contents(mp3_), written);

  // A tag whose padding is too small for the frames.
  QByteArray cramped = before_;
  const Result<TagLayout> parsed = ParseTagLayout(before_);
  ASSERT_TRUE(parsed);
  const TagLayout layout = *parsed;
  cramped.remove(layout.paddingStart + 20, layout.room() - 20);
  const qint64 tagSize = layout.paddingStart + 20 - 10;
  for (int i = 0; i < 4; ++i) cramped[6 + i] = char((tagSize >> (7 * (3 - i))) & 0x7f);
  const QString crampedPath = dir_.filePath("cramped.mp3");
  QFile out(crampedPath);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(cramped) == cramped.size());
  out.close();
  ASSERT_EQ(UserTexts(crampedPath), OldTexts());
  const Result<> cramping = WriteAlbumGain(crampedPath, album_);
  EXPECT_FALSE(cramping);
  EXPECT_TRUE(cramping.reason().startsWith(crampedPath + ": the ID3v2 tag has room for 20 bytes of frames, not "))
      << cramping.reason().toStdString();
  EXPECT_EQ(Contents(crampedPath), cramped);

  // No tag at all, and no file.
  const QString bare = dir_.filePath("bare.mp3");
  QFile bareFile(bare);
  ASSERT_TRUE(bareFile.open(QIODevice::WriteOnly) && bareFile.write(before_.mid(layout.end)) > 0);
  bareFile.close();
  EXPECT_EQ(WriteAlbumGain(bare, album_).reason(), bare + ": the file has no ID3v2 tag");
  EXPECT_EQ(Contents(bare), before_.mid(layout.end));
  EXPECT_EQ(WriteAlbumGain(dir_.filePath("missing.mp3"), album_).reason(),
            dir_.filePath("missing.mp3") + ": cannot open the file: No such file or directory");
}

// The run (root) committed out/track.mp3 in a folder another user owns; before the album update
// that user puts something else at the name. Only the very file the run wrote, under that one
// name and unchanged, takes the album's values: root's own MP3 elsewhere never does.
TEST_F(AlbumUpdateTest, OnlyTheFileTheRunCommittedTakesTheAlbumValues) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
  const QString out = dir_.filePath("out");
  ASSERT_TRUE(GiveFolderToOtherUser(out));
  const QString victim = dir_.filePath("victim.mp3");  // root's, outside the destination
  ASSERT_TRUE(QFile::copy(mp3_, victim));
  const QString ln = QStringLiteral("/bin/ln");
  const struct Case {
    const char* name;
    std::function<void(const QString& committed)> meanwhile;
    const char* reason;  // empty: the update goes in
  } cases[] = {
      {"unchanged", [](const QString&) {}, ""},
      {"symlink", [&](const QString& at) { ASSERT_TRUE(RunAsOtherUser(ln, {"-sf", victim, at})); },
       "album values skipped: a symbolic link stands at its name now"},
      // Hard links to root's files the other user cannot make (protected hard links): made as root.
      {"hard link to another file", [&](const QString& at) {
         ASSERT_TRUE(QFile::remove(at));
         ASSERT_EQ(::link(qPrintable(victim), qPrintable(at)), 0);
       }, "album values skipped: another file stands at its name now"},
      {"second name", [&](const QString& at) { ASSERT_EQ(::link(qPrintable(at), qPrintable(at + ".kept")), 0); },
       "album values skipped: the file has another name now"},
      {"swapped", [&](const QString& at) {
         ASSERT_TRUE(RunAsOtherUser(QStringLiteral("/bin/cp"), {at, at + ".new"}));
         ASSERT_TRUE(RunAsOtherUser(QStringLiteral("/bin/mv"), {at + ".new", at}));
       }, "album values skipped: another file stands at its name now"},
  };
  for (const Case& c : cases) {
    const QString at = out + "/track.mp3";
    for (const QString& leftover : QDir(out).entryList(QDir::Files)) QFile::remove(out + "/" + leftover);
    ASSERT_TRUE(QFile::copy(mp3_, at));
    const int fd = ::open(qPrintable(at), O_RDONLY);
    const std::optional<CommittedFile> committed = CommittedFileOf(fd);
    ::close(fd);
    ASSERT_TRUE(committed);
    c.meanwhile(at);
    const Result<> update = WriteAlbumGain(at, album_, {}, &*committed);
    EXPECT_EQ(Contents(victim), before_) << c.name;
    if (*c.reason == '\0') {
      EXPECT_TRUE(update) << c.name << ": " << update.reason().toStdString();
      EXPECT_NE(Contents(at), before_) << c.name;
      continue;
    }
    EXPECT_EQ(update.reason(), at + ": " + c.reason) << c.name;
    if (QFileInfo(at).isFile()) EXPECT_EQ(Contents(at), before_) << c.name;
  }
}

}  // namespace
}  // namespace velmo::test
