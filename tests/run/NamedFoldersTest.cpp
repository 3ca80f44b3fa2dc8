// The folders a job's naming made below the destination folder: made before the job writes, never
// above the destination folder or where the naming did not put the MP3.
#include "velmo/run/NamedFolders.h"

#include "tests/support/FolderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using NamedFolders = FolderTest;

TEST_F(NamedFolders, MakesOnlyTheFoldersBelowTheDestinationOrTheSourcesFolder) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("src"));
  struct Case {
    const char* destination;  // below the test folder
    const char* base;         // the run's destination folder, below the test folder; "" for none
    bool made;                // the destination's folder exists afterwards
  };
  const Case cases[] = {
      {"out/Artist/Album/01.mp3", "out", true},      // a missing destination folder one level deep
      {"src/Artist/Album/01.mp3", "", true},         // a pattern's folders below the source's folder
      {"src/01.mp3", "", true},                      // beside the source: nothing to make
      {"elsewhere/deep/01.mp3", "out", false},       // below neither: left to the job
      {"missing/out/A/01.mp3", "missing/out", false},  // the destination folder's parent is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    const QString base = *c.base ? Path(c.base) : QString();
    const QString destination = Path(c.destination);
    EXPECT_EQ(MakeNamedFolders(Path("src/01.wav"), destination, base), c.made);
    EXPECT_EQ(QFileInfo(QFileInfo(destination).path()).isDir(), c.made);
  }
  EXPECT_FALSE(QFileInfo::exists(Path("missing")));
}

// The folders made are the ones that were missing; taken away, each goes only while it is empty.
TEST_F(NamedFolders, TellsTheFoldersItMadeAndTakesAwayOnlyEmptyOnes) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out"));
  QStringList made;
  ASSERT_TRUE(MakeNamedFolders(Path("src/01.wav"), Path("out/Artist/Album/01.mp3"), Path("out"), &made));
  EXPECT_EQ(made, QStringList({Path("out/Artist"), Path("out/Artist/Album")}));
  RemoveMadeFolders(made);
  EXPECT_FALSE(QFileInfo::exists(Path("out/Artist")));
  EXPECT_TRUE(QFileInfo(Path("out")).isDir());

  made.clear();
  ASSERT_TRUE(MakeNamedFolders(Path("src/01.wav"), Path("out/Artist/Album/01.mp3"), Path("out"), &made));
  QFile other(Path("out/Artist/Album/02.mp3"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  RemoveMadeFolders(made);
  EXPECT_TRUE(other.exists());
}

}  // namespace
}  // namespace velmo::test
