// The content digest in a mirror's records: the same value MP3s made by earlier runs carry (the
// first 32 hex digits of the source's SHA-256), whatever reads the file and in however many parts.
#include "velmo/run/MirrorRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Bytes that repeat only every 251, so a chunk put twice or left out changes the value.
QByteArray Patterned(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) bytes[i] = char((i * 31 + 7) % 251);
  return bytes;
}

TEST(ContentDigest, IsTheSourcesSha256AsRecordsCarryIt) {
  struct Case {
    const char* name;
    QByteArray content;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb924"},
      {"three bytes", QByteArrayLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223"},
      {"several megabytes, not a whole number of them", Patterned(3 * (1 << 20) + 7),
       "397ed8f188dd124f4dc37c1228bb831b"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(c.content), c.content.size());
    file.close();
    EXPECT_EQ(ContentDigest(path), QLatin1String(c.digest)) << c.name;
  }
}

TEST(ContentDigest, OfAFileThatCannotBeReadIsEmpty) {
  QTemporaryDir dir;
  EXPECT_TRUE(ContentDigest(dir.filePath(QStringLiteral("missing.wav"))).isEmpty());
  EXPECT_TRUE(ContentDigest(dir.path()).isEmpty());  // a folder opens but reads nothing
}

}  // namespace
}  // namespace velmo
