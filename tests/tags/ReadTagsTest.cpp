// Reading sources' tags with TagLib: every container the encoder reads, the RIFF INFO text in
// either encoding writers use, and files with nothing to read.
#include "tests/support/TestSupport.h"
#include "tests/tags/TagFixtures.h"
#include "velmo/tags/ReadTags.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

class ReadTagsKindTest : public testing::TestWithParam<TaggedKind> {
 protected:
  // GoogleTest builds a new fixture object for each kind, so every kind gets its own folder.
  QTemporaryDir dir;
};

TEST_P(ReadTagsKindTest, ReadsEveryFieldTheContainerKeepsAndItsCover) {
  const TaggedKind& kind = GetParam();
  if (!kind.readByTagLib) GTEST_SKIP() << "its tags are FFmpeg's to read, through the program";
  const SourceTags read = ReadSourceTags(MakeTaggedSource(kind, dir.path()));
  const SourceTags expected = FixtureValues();
  for (const TagField& field : TagFields()) {
    // A field the container does not keep must read as empty, not merely be ignored: a value that
    // turns up in the wrong field fails too. Going through the member pointers of TagFields()
    // checks each field listed there.
    const QString want = kind.fields.contains(field.name) ? expected.*field.member : QString();
    EXPECT_EQ(read.*field.member, want) << field.name;
  }
  if (kind.cover) {
    // Stops on a wrong count, because the lines below index the first picture.
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].type, kFrontCoverPicture);
    EXPECT_EQ(read.pictures[0].mimeType, "image/png");
    EXPECT_EQ(read.pictures[0].data, CoverPng(dir.path()));
  } else {
    EXPECT_TRUE(read.pictures.empty());
  }
}

// The kind's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadTagsKindTest, testing::ValuesIn(TaggedKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

struct InfoTextCase {
  const char* name;
  QByteArray stored;  // the bytes of the INFO chunk
  QString read;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const InfoTextCase& c, std::ostream* os) { *os << c.name; }

class RiffInfoTextTest : public testing::TestWithParam<InfoTextCase> {};

TEST_P(RiffInfoTextTest, IsUtf8WhenValidElseLatin1) {
  QTemporaryDir dir;
  const QString path = dir.filePath("info.wav");
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // The text goes in as a C string with no encoding declared, so a case's bytes must not contain a
  // zero. Both calls return 0 on success.
  ASSERT_EQ(sf_set_string(file, SF_STR_TITLE, GetParam().stored.constData()), 0);
  ASSERT_EQ(sf_set_string(file, SF_STR_ARTIST, GetParam().stored.constData()), 0);
  const short silence[441] = {};
  sf_writef_short(file, silence, 441);
  // Closing completes the file, so it has to come before the tags are read.
  sf_close(file);

  const SourceTags read = ReadSourceTags(path);
  EXPECT_EQ(read.title, GetParam().read);
  EXPECT_EQ(read.artist, GetParam().read);
}

// In the latin1 case the byte e9 would open a three-byte UTF-8 sequence, but a space follows, so
// the text is invalid as UTF-8 and each byte is read as one character: e9 gives é, bd gives ½. The
// ascii bytes mean the same in both encodings.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RiffInfoTextTest,
    testing::Values(InfoTextCase{"utf8", QStringLiteral("Café – 東京").toUtf8(), QStringLiteral("Café – 東京")},
                    InfoTextCase{"latin1", QByteArray("Caf\xe9 \xbd \xc0 la carte"), QStringLiteral("Café ½ À la carte")},
                    InfoTextCase{"ascii", QByteArray("Plain title"), QStringLiteral("Plain title")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTags, FilesWithoutTagsGiveNothing) {
  QTemporaryDir dir;
  WriteWav(dir.filePath("plain.wav"), 44100, 2, 0.5);
  WriteSoundFile(dir.filePath("plain.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.5);
  // Plain text under a FLAC name: the extension alone must not produce tags or an error. The list
  // below also names absent.wav, which is never created and must give empty tags as well.
  QFile text(dir.filePath("notes.flac"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no sound in here");
  text.close();
  for (const char* name : {"plain.wav", "plain.aiff", "notes.flac", "absent.wav"})
    EXPECT_TRUE(ReadSourceTags(dir.filePath(name)).empty()) << name;
}

}  // namespace
}  // namespace velmo::test
