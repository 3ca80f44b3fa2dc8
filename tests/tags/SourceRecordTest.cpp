// The source record as the first frame of the tag Velmo writes, read back with one small read, and
// files that carry none.
#include "tests/tags/TagFixtures.h"
#include "velmo/tags/Id3v2Render.h"
#include "velmo/tags/SourceRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("file.mp3"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.write(QByteArray(4096, '\xff'));  // stands for the audio behind the tag
  return path;
}

TEST(SourceRecord, ComesBackFromTheTagWhateverTheSourcesNameAndTheTagsBesideIt) {
  struct Case {
    const char* what;
    QString source;
    bool withTags;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("lib/A/1.wav"), false},
      {"spaces, percent and non-Latin letters", QStringLiteral("Bibliothèque/Ärzte 100%/日本 song.flac"), true},
      {"absolute, with tags and a picture", QStringLiteral("/srv/music/x=y z.wav"), true},
      // Latin-1 "café", a name that is no UTF-8: its byte travels as its escape U+DCE9.
      {"a name of any bytes", QStringLiteral("lib/caf") + QChar(char16_t(0xDCE9)) + QStringLiteral(".wav"), false},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With and without the content digest: records written before it read as they did.
    const SourceRecord record{c.source, 123456789, 1700000000123456789, QStringLiteral("0123456789abcdef"),
                              c.withTags ? QStringLiteral("00112233445566778899aabbccddeeff") : QString()};
    SourceTags tags = c.withTags ? FixtureValues() : SourceTags{};
    if (c.withTags) tags.pictures.push_back({kFrontCoverPicture, QStringLiteral("image/png"), {}, QByteArray(64 * 1024, 'p')});
    const QByteArray tag = RenderId3v2Tag(tags, nullptr, 0, SourceRecordText(record));
    ASSERT_FALSE(tag.isEmpty());
    const std::optional<SourceRecord> read = ReadSourceRecord(WriteFile(dir, tag));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, record);
  }
}

TEST(SourceRecord, NoneInFilesVelmoDidNotRecord) {
  QTemporaryDir dir;
  SourceRecord record{QStringLiteral("a.wav"), 1, 2, QStringLiteral("d")};
  QByteArray otherFirst = RenderId3v2Tag(FixtureValues());  // a tag without the record
  const QByteArray recorded = RenderId3v2Tag(SourceTags{}, nullptr, 0, SourceRecordText(record));
  QByteArray truncated = recorded.left(20);
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"no tag at all", QByteArray("\xff\xfb\x90\x00", 4)},
      {"a tag of other frames", otherFirst},
      {"a record cut short", truncated},
      {"an empty file", QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("x.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    file.close();
    EXPECT_FALSE(ReadSourceRecord(path).has_value());
  }
  EXPECT_FALSE(ReadSourceRecord(dir.filePath(QStringLiteral("missing.mp3"))).has_value());
  EXPECT_TRUE(RenderId3v2Tag(SourceTags{}).isEmpty());  // no record asked: still no tag
}

}  // namespace
}  // namespace velmo::test
