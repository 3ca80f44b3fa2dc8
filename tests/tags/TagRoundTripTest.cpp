// The built program, run unattended over tagged sources: each MP3 carries its source's tags and
// cover in an ID3v2.3 tag in front of LAME's tag frame, the "Copy tags" choice is kept in the
// settings, and a source without tags gives exactly the lame command's file.
#include "tests/e2e/UnattendedVelmo.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/tags/ReadTags.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

namespace velmo::test {
namespace {

// The settings live in a JSON object with the full key path as member name, so StoredDword() finds
// nothing unless this spelling matches exactly. SetDword() passes the same string to velmo-reg.
const QString kKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder");
constexpr double kSourceSeconds = 2.0;

// Swaps the text after the last dot, so "a/flac.flac" gives "a/flac.mp3". Two sources in one
// folder that differ only in extension would share one MP3.
QString Mp3Of(const QString& source) { return source.left(source.lastIndexOf(u'.')) + ".mp3"; }

// A file that cannot be opened gives the same empty result as an empty file. Where that difference
// matters, the caller has to check.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own folder for settings, sources, MP3s and log. A test stores settings with
// SetDword() first, then calls Run(), and only afterwards looks at MP3s, Log() and StoredDword().
class TagRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    registry_.createSettingsKey(dir_.path());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // The ASSERT leaves only this helper: a failure is recorded, but the calling test goes on.
  void SetDword(const QString& name, int value) {
    QByteArray out;
    ASSERT_EQ(RunProgram(BinDir() + "/velmo-reg",
                         {"add", kKey, "/v", name, "/t", "REG_DWORD", "/d", QString::number(value), "/f"}, &out),
              0)
        << out.constData();
  }

  // The stored REG_DWORD, -1 when there is none.
  int StoredDword(const QString& name) const {
    // A missing key or unreadable JSON turns into an empty object here, so the loop finds nothing
    // and the result is -1.
    const QJsonObject key = QJsonDocument::fromJson(registry_.contents()).object().value(kKey).toObject();
    // Value names ignore case, as in the Windows registry, which rules out a plain lookup by name.
    // A value whose data is not a whole number also gives -1.
    for (auto it = key.begin(); it != key.end(); ++it)
      if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toObject().value("data").toInt(-1);
    return -1;
  }

  // Handles all sources in one start of the program and expects exit code 0. What the program
  // printed is shown only on failure.
  void Run(const QStringList& sources) {
    QByteArray errors;
    ASSERT_EQ(RunUnattended(dir_.path(), registry_.path(), sources, &errors), 0) << errors.constData();
  }

  // Empty both when no log was written and when the log has no content, so an empty result means
  // nothing was reported.
  QString Log() const { return QString::fromUtf8(ReadAll(Path("velmo.log"))); }

  // Declared before registry_, so the folder is deleted only after the registry object is gone.
  QTemporaryDir dir_;
  ScopedRegistry registry_;
};

// What the MP3 must show of a source of this kind, tag frame and duration included.
void ExpectCarriedOver(const TaggedKind& kind, const QString& source, const QByteArray& cover,
                       const QString& tagFrameName) {
  SCOPED_TRACE(kind.name);
  const QString mp3 = Mp3Of(source);
  const Mp3Tags read = ReadMp3Tags(mp3);
  EXPECT_EQ(read.tagVersion, 3);
  EXPECT_TRUE(read.textIsUtf16);
  EXPECT_TRUE(read.storedFrames.contains("TYER")) << read.storedFrames.join(' ').toStdString();
  const SourceTags values = FixtureValues();
  for (const TagField& field : TagFields()) {
    // A field the container cannot keep must come out empty, so a value that turns up from nowhere
    // fails as well as a lost one.
    const QString want = kind.fields.contains(field.name) ? values.*field.member : QString();
    EXPECT_EQ(read.tags.*field.member, want) << field.name;
  }
  if (kind.cover) {
    // Has to be an ASSERT, because the next lines index the first picture.
    ASSERT_EQ(read.tags.pictures.size(), 1u);
    EXPECT_EQ(read.tags.pictures[0].type, kFrontCoverPicture);
    EXPECT_EQ(read.tags.pictures[0].mimeType, "image/png");
    EXPECT_EQ(read.tags.pictures[0].data, cover);
  } else {
    EXPECT_TRUE(read.tags.pictures.empty());
  }

  const Mp3Scan scan = ScanMp3(mp3);
  // The audio begins behind the ID3v2 tag, so its offset is above 0 here; without a tag it is 0,
  // as the CopyTags test expects.
  EXPECT_GT(scan.audioStart, 0);
  EXPECT_EQ(scan.unparsedBytes, 0);
  EXPECT_EQ(scan.tagName, tagFrameName);
  // Guards the dereference of the optional on the next line.
  ASSERT_TRUE(scan.tagFrames.has_value());
  EXPECT_EQ(*scan.tagFrames, scan.frames.size() - 1);  // the tag frame does not count itself
  const QStringList faults = Mp3valFaults(mp3);
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  // Lossy sources bring their codec's own delay; lossless ones come out to the millisecond.
  const double frame = 1152.0 / 44100;
  // An MP3 frame has 1152 samples, at 44.1 kHz 1152 / 44100 = about 0.026 s. A lossy source may
  // thus give 1.974 to 2.026 s, a lossless one 1.999 to 2.001 s.
  EXPECT_NEAR(ProbeDecodedDuration(mp3), kSourceSeconds, kind.lossy ? frame : 0.001);
}

TEST_F(TagRoundTrip, EveryCbrMp3CarriesItsSourcesTagsAndCover) {
  QStringList sources;
  for (const TaggedKind& kind : TaggedKinds()) sources << MakeTaggedSource(kind, dir_.path());
  Run(sources);
  const QByteArray cover = CoverPng(dir_.path());
  // Both loops follow the order of TaggedKinds(), so source i belongs to kind i. LAME names its
  // tag frame "Info" in a CBR file and "Xing" in a VBR file.
  for (size_t i = 0; i < TaggedKinds().size(); ++i)
    ExpectCarriedOver(TaggedKinds()[i], sources[qsizetype(i)], cover, "Info");
  EXPECT_TRUE(Log().isEmpty()) << Log().toStdString();
}

TEST_F(TagRoundTrip, AVbrMp3KeepsItsXingFrameBehindTheTag) {
  // Stored before Run(), since the program is a separate process that can only pick the setting up
  // from the registry file.
  SetDword("EnableVBR", 1);
  QStringList sources;
  for (const TaggedKind& kind : TaggedKinds())
    if (QString(kind.name) == "flac" || QString(kind.name) == "wma") sources << MakeTaggedSource(kind, dir_.path());
  Run(sources);
  // Rebuilds each source path from name and extension, the naming MakeTaggedSource() promises,
  // instead of keeping the list in step with the filter.
  for (const TaggedKind& kind : TaggedKinds())
    if (QString(kind.name) == "flac" || QString(kind.name) == "wma")
      ExpectCarriedOver(kind, Path(QString(kind.name) + "." + kind.extension), CoverPng(dir_.path()), "Xing");
}

TEST_F(TagRoundTrip, APictureOver16MBIsLeftOutWithALogLine) {
  // The index depends on the order of the table; the name check below stops the test if that order
  // changes.
  const TaggedKind& wavId3 = TaggedKinds()[2];
  ASSERT_STREQ(wavId3.name, "wav_id3");
  const QString source = MakeTaggedSource(wavId3, dir_.path());
  {
    // The block closes the file before the program is started on it.
    TagLib::RIFF::WAV::File wav(QFile::encodeName(source).constData());
    // Not deleted here: addFrame() hands the frame over to the tag.
    auto* large = new TagLib::ID3v2::AttachedPictureFrame;
    large->setMimeType("image/png");
    large->setType(TagLib::ID3v2::AttachedPictureFrame::BackCover);
    // 16777216 + 1 = 16777217 bytes, the smallest size over the limit and the number the log line
    // must show.
    large->setPicture(TagLib::ByteVector(16 * 1024 * 1024 + 1, 'x'));
    wav.ID3v2Tag()->addFrame(large);
    ASSERT_TRUE(wav.save());
  }
  Run({source});
  ExpectCarriedOver(wavId3, source, CoverPng(dir_.path()), "Info");  // the front cover only
  // Comparing the whole log also proves that this is its only line and that it ends in CR LF.
  EXPECT_EQ(Log(), source + ": picture of type 4 (16777217 bytes) left out of the MP3 tag, larger than "
                            "16777216 bytes\r\n");
}

TEST_F(TagRoundTrip, CopyTagsOffWritesNoTagAndStaysOff) {
  SetDword("CopyTags", 0);
  const QString source = MakeTaggedSource(TaggedKinds()[0], dir_.path());
  Run({source});
  EXPECT_EQ(ReadMp3Tags(Mp3Of(source)).tagVersion, 0);
  EXPECT_EQ(ScanMp3(Mp3Of(source)).audioStart, 0);
  // The program stores its settings at shutdown, so this shows that it writes back the 0 it read
  // and not the default 1.
  EXPECT_EQ(StoredDword("CopyTags"), 0);
}

TEST_F(TagRoundTrip, CopyTagsIsOnByDefaultAndStoredAtShutdown) {
  const QString source = MakeTaggedSource(TaggedKinds()[0], dir_.path());
  // The value must be absent beforehand; otherwise the 1 found at the end would not prove that the
  // run stored it.
  ASSERT_EQ(StoredDword("CopyTags"), -1);
  Run({source});
  EXPECT_EQ(ReadMp3Tags(Mp3Of(source)).tagVersion, 3);
  EXPECT_EQ(StoredDword("CopyTags"), 1);
}

TEST_F(TagRoundTrip, AnUntaggedSourceGivesTheLameCommandsOwnFile) {
  WriteWav(Path("plain.wav"), 44100, 2, 3.0);
  Run({Path("plain.wav")});
  // The default settings: 128 kbit/s CBR stereo, quality "High", frames marked copyrighted.
  QByteArray out;
  // Every option has to mirror the program's defaults, because the files are compared byte by
  // byte. A ReplayGain value in LAME's tag frame alone would make them differ.
  ASSERT_EQ(RunProgram("lame", {"--silent", "--noreplaygain", "-c", "-b", "128", "-q", "2", "-m", "s",
                                Path("plain.wav"), Path("lame.mp3")},
                       &out),
            0)
      << out.constData();
  const QByteArray ours = ReadAll(Path("plain.mp3"));
  // Without this check two unreadable files would both be empty and count as equal.
  ASSERT_FALSE(ours.isEmpty());
  // Compares inside EXPECT_TRUE so that a mismatch prints the two sizes and not the binary
  // contents of both files.
  EXPECT_TRUE(ours == ReadAll(Path("lame.mp3"))) << ours.size() << " bytes against " << ReadAll(Path("lame.mp3")).size();
}

}  // namespace
}  // namespace velmo::test
