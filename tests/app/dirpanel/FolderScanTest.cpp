// Collecting files below a folder and telling which ones the job list holds, without the window.
#include "tests/app/dirpanel/ScanFixtures.h"
#include "tests/support/TestSupport.h"
#include "velmo/app/core/FolderScan.h"
#include "velmo/app/core/JobListModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

class FolderScan : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Root() const { return dir_.path(); }
  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  QString Touch(const QString& relative) {
    const QString path = Path(relative);
    MakeFolder(Root(), QFileInfo(relative).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return path;
  }
  QStringList Scan(const QString& folder, bool wma = false, FolderLinks links = FolderLinks::Skip) {
    FoundFiles found;
    ScanFolder(folder, ScanPatterns(wma), found, true, {}, links);
    return found.paths();
  }

  QTemporaryDir dir_;
};

TEST_F(FolderScan, PatternsMatchTheExtensionInAnyLetterCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.wav", "a.wav", true},        {"*.wav", "B.WAV", true},     {"*.wav", "Mixed.Wav", true},
      {"*.wma", "Y.WMA", true},        {"*.wav", ".wav", true},      {"*.wav", "a.wav.bak", false},
      {"*.wav", "wav", false},         {"*.wav", "a.wma", false},    {"*.wma", "A.WAV", false},
      {"*.wav", "x.WAVE", false},      {"A*.wav", "a.wav", false},   {"A*.wav", "Ab.WAV", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesScanPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Every format a run reads is collected: what libsndfile lists, WMA only with WMA support, and never
// the MP3 files a run writes.
TEST_F(FolderScan, PatternsCoverEveryReadableFormatButMp3) {
  const QStringList patterns = ScanPatterns(false);
  for (const char* pattern : {"*.wav", "*.aiff", "*.aif", "*.aifc", "*.flac", "*.ogg", "*.oga", "*.caf",
                              "*.w64", "*.au", "*.snd", "*.raw", "*.paf", "*.voc", "*.mat4", "*.mat5",
                              "*.pvf", "*.htk", "*.rf64"})
    EXPECT_TRUE(patterns.contains(pattern)) << pattern;
  EXPECT_FALSE(patterns.contains("*.mp3"));
  EXPECT_FALSE(patterns.contains("*.wma"));
  QStringList unique = patterns;
  EXPECT_EQ(unique.removeDuplicates(), 0);
  EXPECT_EQ(ScanPatterns(true), patterns + QStringList({"*.wma"}));
}

TEST_F(FolderScan, CollectsMatchingEntriesOfEveryLevelDepthFirst) {
  const QStringList expected = {Touch("a.wav"), Touch("B.WAV"), Touch("sub/c.wav"), Touch("sub/deeper/d.Wav"),
                                Touch(".hidden.wav"), Touch(".hidden/e.wav"), Touch("take.wav/f.wav"),
                                Path("take.wav"), Touch("sub/i.FLAC"), Touch("j.aiff")};
  Touch("notes.txt");
  Touch("sub/g.mp3");
  Touch("h.wma");

  const QStringList found = Scan(Root());
  EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(expected.begin(), expected.end()));
  EXPECT_EQ(found.size(), expected.size());
  // Depth first: what a folder holds comes before the folder's own entry.
  EXPECT_LT(found.indexOf(Path("take.wav/f.wav")), found.indexOf(Path("take.wav")));

  // A trailing '/' changes nothing: no path gets a doubled separator.
  EXPECT_EQ(Scan(Root() + "/"), found);
  EXPECT_EQ(Scan(Root() + "//"), found);
  // With WMA support the WMA files join.
  EXPECT_TRUE(Scan(Root(), true).contains(Path("h.wma")));
}

// Each folder in the order a file manager lists it: numbers by value, letter case ignored, a
// subfolder's files where the subfolder sits. Made out of order, so the file system's own order
// does not give it by chance.
TEST_F(FolderScan, CollectsEachFolderInNameOrderWithNumbersByValue) {
  for (const char* name : {"Disc 2/10.wav", "b.wav", "10.wav", "Disc 10/1.wav", "1.wav", "Disc 2/9.wav",
                           "A.wav", "2.wav", "c.wav"})
    Touch(name);
  QStringList expected;
  for (const char* name : {"1.wav", "2.wav", "10.wav", "A.wav", "b.wav", "c.wav", "Disc 2/9.wav",
                           "Disc 2/10.wav", "Disc 10/1.wav"})
    expected << Path(name);
  EXPECT_EQ(Scan(Root()), expected);

  NameOrderLess less;
  EXPECT_TRUE(less("track 9", "track 10"));
  EXPECT_FALSE(less("track 10", "track 9"));
  // Names equal but for letter case still have one order, so a scan is the same every time.
  EXPECT_NE(less("a.wav", "A.wav"), less("A.wav", "a.wav"));
}

TEST_F(FolderScan, ReportsEachFoundPathWithTheCountSoFar) {
  Touch("a.wav");
  Touch("sub/b.wav");
  Touch("sub/c.txt");
  FoundFiles found;
  std::vector<qsizetype> counts;
  ScanFolder(Root(), ScanPatterns(false), found, true, [&](qsizetype count) { counts.push_back(count); });
  EXPECT_EQ(counts, (std::vector<qsizetype>{1, 2}));
}

TEST_F(FolderScan, WithoutRecursionOnlyTheFolderItselfIsRead) {
  const QString top = Touch("a.wav");
  Touch("sub/b.wav");
  FoundFiles found;
  ScanFolder(Root(), ScanPatterns(false), found, false);
  EXPECT_EQ(found.paths(), QStringList({top}));
}

TEST_F(FolderScan, NoFolderOrAMissingOneFindsNothing) {
  Touch("a.wav");
  EXPECT_TRUE(Scan(QString()).isEmpty());
  EXPECT_TRUE(Scan(Path("gone")).isEmpty());
  EXPECT_TRUE(Scan(Path("a.wav")).isEmpty());  // a file is no folder to enumerate
}

TEST_F(FolderScan, LinkedFoldersAreFollowedOnlyWhenAskedOnceAndCyclesEnd) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  WriteWav(outside.filePath("o.wav"), 8000, 1, 0.01);
  const QString own = Touch("sub/s.wav");
  ASSERT_EQ(symlink(QFile::encodeName(Root()).constData(), QFile::encodeName(Path("sub/up")).constData()), 0);
  ASSERT_EQ(symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(Path("linked")).constData()), 0);
  ASSERT_EQ(symlink("sub", QFile::encodeName(Path("again")).constData()), 0);

  // By default no link leads the scan out of the folder named, nor round it again.
  EXPECT_EQ(Scan(Root()), QStringList({own}));
  // The folder named may itself be a link.
  EXPECT_EQ(Scan(Path("again")), QStringList({Path("again/s.wav")}));

  const QStringList found = Scan(Root(), false, FolderLinks::Follow);
  EXPECT_EQ(found.count(Path("linked/o.wav")), 1);
  // The tree's own file is found once, by whichever way the walk reached its folder first.
  int sightings = 0;
  for (const QString& path : found) sightings += path.endsWith("/s.wav");
  EXPECT_EQ(sightings, 1);
}

TEST_F(FolderScan, PipesDevicesAndDanglingLinksAreNotCollected) {
  const QString file = Touch("real.wav");
  ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.wav")).constData(), 0600), 0);
  ASSERT_EQ(symlink("nowhere.wav", QFile::encodeName(Path("dangling.wav")).constData()), 0);
  ASSERT_EQ(symlink("real.wav", QFile::encodeName(Path("link.wav")).constData()), 0);
  ASSERT_EQ(symlink("/dev/null", QFile::encodeName(Path("null.wav")).constData()), 0);
  const QStringList found = Scan(Root());
  EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>({file, Path("link.wav")}));
}

TEST_F(FolderScan, AnUnreadableFolderContributesNothingAndTheScanGoesOn) {
  const QStringList readable = {Touch("a.wav"), Touch("open/b.wav"), Touch("z/c.wav")};
  Touch("closed/hidden.wav");
  Touch("closed/inner/deep.wav");
  ASSERT_EQ(chmod(QFile::encodeName(Path("closed")).constData(), 0), 0);
  QStringList found;
  {
    const WithoutFileOverride asUser;
    ASSERT_TRUE(asUser.active());
    found = Scan(Root());
  }
  chmod(QFile::encodeName(Path("closed")).constData(), 0700);
  EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(readable.begin(), readable.end()));
}

// Names that differ only in letter case are different files here, so neither may be skipped.
TEST_F(FolderScan, FoundPathsAndListedRowsCompareExactly) {
  FoundFiles found;
  EXPECT_TRUE(found.append("/music/Take.wav"));
  EXPECT_FALSE(found.append("/music/Take.wav"));
  EXPECT_TRUE(found.append("/music/take.wav"));
  EXPECT_FALSE(found.contains("/music/TAKE.wav"));
  EXPECT_EQ(found.paths(), QStringList({"/music/Take.wav", "/music/take.wav"}));

  const EncoderSettings settingsTemplate{};
  JobListModel rows(settingsTemplate);
  const auto add = [&](const QString& folder, const QString& name) {
    const int row = rows.AppendRow();
    rows.SetCell(row, PathColumn, folder);
    rows.SetCell(row, NameColumn, name);
  };
  add("/music/", "Take.wav");
  add("/", "top.wav");
  add("/other", "x.wav");  // a Path without its trailing '/' joins the same way
  const ListedPaths listed(rows);
  EXPECT_TRUE(IsFileListed("/music/Take.wav", listed));
  EXPECT_FALSE(IsFileListed("/MUSIC/take.WAV", listed));
  EXPECT_TRUE(IsFileListed("/top.wav", listed));
  EXPECT_TRUE(IsFileListed("/other/x.wav", listed));
  EXPECT_FALSE(IsFileListed("/music/take2.wav", listed));
  EXPECT_FALSE(IsFileListed("/music//Take.wav", listed));
  EXPECT_FALSE(IsFileListed("/musicTake.wav", listed));
}

// A name that is no UTF-8 (Latin-1 "café") is found with its byte kept as its escape U+DCE9, and
// the list shows it as \xE9 while the row keeps the name that opens the file.
TEST_F(FolderScan, ANameOfAnyBytesIsFoundByItsBytesAndShownEscaped) {
  const QByteArray bytes = QFile::encodeName(Root()) + "/caf\xe9.wav";
  const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const QString name = QStringLiteral("caf") + QChar(char16_t(0xDCE9)) + QStringLiteral(".wav");
  EXPECT_EQ(Scan(Root()), QStringList{Root() + '/' + name});

  const EncoderSettings settingsTemplate{};
  JobListModel rows(settingsTemplate);
  const int row = rows.AppendRow();
  rows.SetCell(row, NameColumn, name);
  rows.SetCell(row, ResultPathColumn, Root() + "/caf" + QChar(char16_t(0xDCE9)) + ".mp3");
  EXPECT_EQ(rows.data(rows.index(row, NameColumn)).toString(), "caf\\xE9.wav");
  EXPECT_EQ(rows.data(rows.index(row, ResultPathColumn), Qt::ToolTipRole).toString(), Root() + "/caf\\xE9.mp3");
  EXPECT_EQ(rows.data(rows.index(row, NameColumn), Qt::EditRole).toString(), name);
  ::unlink(bytes.constData());
}

}  // namespace
}  // namespace velmo::test
