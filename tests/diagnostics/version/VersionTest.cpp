/*
 * Checks how a packed file version becomes text, how it is read from an executable, and which
 * texts a wildcard pattern matches. The version tests rely on the test executable itself carrying
 * 1, 3, 2, 45. The two table tests run each row through the function under test and print the row
 * on failure, so a new case needs only a new row.
 */
#include "platform/version/FileVersion.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/diagnostics/Wildcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

using fileversion::MakeFileVersion;

TEST(VersionText, StageFollowsTheReleaseNumber) {
  struct Case {
    uint64_t version;
    const char* text;
  };
  // The third number picks the stage and the fourth is shown last: 1, 3, 2, 45 gives 1.3.45 RC2.
  // The rows pin the edges: 0 is beta, 1 and 14 are RC, 15 and 16 have no suffix.
  const Case cases[] = {
      {MakeFileVersion(1, 3, 2, 45), "1.3.45 RC2"},
      {MakeFileVersion(2, 0, 15, 7), "2.0.7"},
      {MakeFileVersion(0, 2, 0, 11), "0.2.11 beta"},
      {0, "0.0.0 beta"},
      {MakeFileVersion(3, 1, 1, 0), "3.1.0 RC1"},
      {MakeFileVersion(1, 0, 14, 3), "1.0.3 RC14"},
      {MakeFileVersion(1, 0, 16, 3), "1.0.3"},
      {MakeFileVersion(65535, 65535, 65535, 65535), "65535.65535.65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.version), c.text) << c.text;
}

TEST(VersionText, RunningExecutableGivesItsOwnVersion) {
  EXPECT_EQ(GetVersionText(), "1.3.45 RC2");
}

TEST(VersionText, FileVersionIsReadThroughAnyFileName) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("Müsik ü/utils test");
  // QFile::copy does not create folders, so the one with the non-ASCII name must exist first.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
  EXPECT_EQ(ReadFileVersion(copy), MakeFileVersion(1, 3, 2, 45));
  // A missing file gives 0, the same value as a version of all zeros, hence the beta text below.
  EXPECT_EQ(ReadFileVersion(dir.filePath("missing")), 0u);
  EXPECT_EQ(VersionText(ReadFileVersion(dir.filePath("missing"))), "0.0.0 beta");
}

TEST(MatchWildcard, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*.wav", "take1.wav", true},
      {"*.wav", "TAKE1.WAV", false},  // case-sensitive
      {"*.wav", "a.wav.bak", false},  // the whole text must match
      {"*.wma", "song.WMA", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "x", true},
      {"*", "any name at all.mp3", true},
      {"*", "", false},  // an empty text never matches
      {"", "", false},
      {"", "a", false},
      {"?*", "", false},
      {"**", "x", true},
      {"a*", "a", true},
      {"*?", "a", true},
      {"mp3*", "mp3", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"a*b*c", "aXbYc", true},
      {"a*b", "aXbYb", true},  // the star takes more after a false start
      {"a*b", "aXbY", false},
      {"*a", "aaa", true},
      {"*x*", "abxcd", true},
      {"*.*", "noext", false},
      {"*.??v", "a.wav", true},
      {"[a]", "[a]", true},  // no character classes
      {"[a]", "a", false},
      {"?", "é", true},  // one character, however many bytes it takes
      {"??", "é", false},
      {"*ü.wav", "Grüße ü.wav", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.matches)
        << '"' << c.pattern << "\" against \"" << c.text << '"';
}

// The first pattern fails only at its last letter. No time limit is set, so a matcher that tried
// every way to share 4000 characters among six stars would show up as a test that does not end.
TEST(MatchWildcard, ManyStarsOverALongTextEnd) {
  const QString text(4000, u'a');
  EXPECT_FALSE(MatchWildcard("*a*a*a*a*a*b", text));
  EXPECT_TRUE(MatchWildcard("*a*a*a*a*a*a", text));
}

}  // namespace
}  // namespace velmo
