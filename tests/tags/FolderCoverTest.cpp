// The album folder's picture as a front cover: which file, from which folder, and what is left out.
#include "velmo/tags/FolderCover.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// A JPEG start marker pair and end marker around 32 copies of mark: the outline of a picture, not
// one that decodes. The mark makes each file's bytes differ, so comparing the data shows which
// file was picked.
QByteArray Jpeg(char mark) { return QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(32, mark) + QByteArray("\xff\xd9", 2); }
QByteArray Png(char mark) {
  // The lengths are given because the literals hold zero bytes, where a plain C string would end.
  // The first 16 bytes are the signature (8), the length of the header chunk (4) and its name (4);
  // the 17 marks stand in for its 13 data bytes and 4 checksum bytes.
  return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + QByteArray(17, mark) +
         QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

struct Layout {
  const char* what;
  const char* source;  // below the test folder
  // A name with a slash is taken from the test folder, a bare one from the source's own folder.
  std::vector<std::pair<const char*, QByteArray>> files;
  QByteArray expected;  // empty: no cover
  const char* mime;
  int logLines;
};

TEST(FolderCover, TheFirstReadablePictureOfTheNamesInTheirOrderBesideTheSourceOrAboveADisc) {
  // Starts as a JPEG does but has no end marker, so a check of the first bytes alone would accept
  // it.
  const QByteArray damaged = QByteArray("\xff\xd8\xff\xe0", 4) + "cut short";
  const Layout layouts[] = {
      {"cover before folder", "A/t.flac", {{"folder.jpg", Jpeg('f')}, {"cover.jpg", Jpeg('c')}}, Jpeg('c'), "image/jpeg", 0},
      {"folder before front and albumart", "A/t.flac", {{"albumart.jpg", Jpeg('a')}, {"front.jpg", Jpeg('r')}, {"folder.jpg", Jpeg('f')}},
       Jpeg('f'), "image/jpeg", 0},
      {"front before albumart", "A/t.flac", {{"albumart.png", Png('a')}, {"front.jpeg", Jpeg('r')}}, Jpeg('r'), "image/jpeg", 0},
      {"any letter case", "A/t.flac", {{"Folder.JPG", Jpeg('F')}}, Jpeg('F'), "image/jpeg", 0},
      {"png", "A/t.flac", {{"cover.png", Png('p')}}, Png('p'), "image/png", 0},
      {"jpg before png of one name", "A/t.flac", {{"cover.png", Png('p')}, {"cover.jpg", Jpeg('j')}}, Jpeg('j'), "image/jpeg", 0},
      {"a damaged one is passed over and told", "A/t.flac", {{"cover.jpg", damaged}, {"folder.png", Png('f')}}, Png('f'), "image/png", 1},
      {"no picture in it at all", "A/t.flac", {{"cover.jpg", "just text"}}, {}, nullptr, 1},
      {"other names are no cover", "A/t.flac", {{"back.jpg", Jpeg('b')}, {"cover.gif", "GIF89a"}}, {}, nullptr, 0},
      {"a disc folder takes its parent's", "A/CD 1/t.flac", {{"A/folder.jpg", Jpeg('p')}}, Jpeg('p'), "image/jpeg", 0},
      {"Disc 2, own picture first", "A/Disc 2/t.flac", {{"A/folder.jpg", Jpeg('p')}, {"A/Disc 2/cover.jpg", Jpeg('o')}},
       Jpeg('o'), "image/jpeg", 0},
      {"cd2", "A/cd2/t.flac", {{"A/cover.png", Png('p')}}, Png('p'), "image/png", 0},
      {"no parent's for a folder that is no disc", "A/Live/t.flac", {{"A/cover.jpg", Jpeg('p')}}, {}, nullptr, 0},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    // A new folder for each row, so that no picture of an earlier row can be found.
    QTemporaryDir dir;
    const QString source = dir.filePath(layout.source);
    // The source itself is not created, only its folder; mkpath makes the parents too, so a row
    // can put a picture in "A" above "A/CD 1".
    ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
    for (const auto& [name, bytes] : layout.files) {
      const QString path = QString(name).contains('/') ? dir.filePath(name) : QFileInfo(source).dir().filePath(name);
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    QStringList log;
    const std::optional<TagPicture> cover = FindFolderCover(source, [&](const QString& line) { log << line; });
    EXPECT_EQ(log.size(), layout.logLines) << log.join('\n').toStdString();
    if (layout.expected.isEmpty()) {
      EXPECT_FALSE(cover);
      continue;
    }
    // Stops here when there is no cover, since the checks below dereference it.
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->data, layout.expected);
    EXPECT_EQ(cover->type, kFrontCoverPicture);
    EXPECT_EQ(cover->mimeType, layout.mime);
  }
}

}  // namespace
}  // namespace velmo
