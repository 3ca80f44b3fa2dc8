// The row side of confirmed options, for choices the dialog's own controls cannot produce and for
// destination paths of every shape.

#include "velmo/app/mainwindow/RowOptions.h"

#include <gtest/gtest.h>
#include <cstring>

namespace velmo {
namespace {

// One row of the table: MoveResultPath(folder, resultPath) has to equal moved. name becomes the
// suffix of the test's name, so it must be unique in the table and free of spaces and punctuation.
struct MoveCase {
  const char* name;
  const char* folder;
  const char* resultPath;
  const char* moved;
};
// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of four pointers.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MovingAResultPath : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovingAResultPath, KeepsTheFileNameUnderTheChosenFolder) {
  // Only what follows the last slash of resultPath survives, joined to the folder by exactly one
  // slash: "/out" and "/out/" both give "/out/a.mp3". An empty folder acts like the root, and a
  // relative folder stays relative.
  EXPECT_EQ(MoveResultPath(GetParam().folder, GetParam().resultPath), GetParam().moved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MovingAResultPath,
    ::testing::Values(MoveCase{"Plain", "/out", "/in/a.mp3", "/out/a.mp3"},
                      MoveCase{"TrailingSeparator", "/out/", "/in/a.mp3", "/out/a.mp3"},
                      MoveCase{"EmptyFolder", "", "/in/a.mp3", "/a.mp3"},
                      MoveCase{"Root", "/", "/in/deep/a.mp3", "/a.mp3"},
                      MoveCase{"PathWithoutFolder", "/out", "a.mp3", "/out/a.mp3"},
                      MoveCase{"DotFile", "/out", "/in/.hidden.mp3", "/out/.hidden.mp3"},
                      MoveCase{"RelativeFolder", "relative/out", "/in/a b.mp3", "relative/out/a b.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

EncoderSettings VbrRecord() {
  EncoderSettings s = DefaultSettings;
  s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue;
  s.dwBitrate = 64;
  s.dwMaxBitrate = 256;
  s.nVBRQuality = 4;
  s.nMode = BE_MP3_MODE_MONO;
  s.nPreset = LQP_LOW;
  s.dwSampleRate = 22050;
  s.bCopyright = kRecordTrue;
  return s;
}

TEST(ApplyingChoicesToARow, PositionsOutsideTheirListsLeaveTheirFields) {
  DialogChoices choices;
  choices.encodeType = 1;
  // 17, 4, 18 and 10 each lie one past the last position their list accepts, and -1 lies before
  // the first. encodeType 1 is VBR, which the row already has, so its flags stay as they are too.
  choices.bitrate = 17;
  choices.quality = 4;
  choices.stereoMode = -1;
  choices.minBitrate = 18;
  choices.maxBitrate = -1;
  choices.vbrQuality = 10;
  EncoderSettings row = VbrRecord();
  QString path = "/in/a.mp3";
  ApplyChoicesToRow(choices, row, path);
  const EncoderSettings before = VbrRecord();
  EXPECT_EQ(0, std::memcmp(&row, &before, sizeof row));
  // The path is handled apart from the encoder fields: with no destination directory set the file
  // name still moves to the root, although every list position was refused.
  EXPECT_EQ(path, "/a.mp3");
}

TEST(ApplyingChoicesToARow, CbrClearsTheVbrFlagsAndKeepsMaximumQualityAndOtherFields) {
  DialogChoices choices;
  choices.destinationDirectory = "/out";
  choices.encodeType = 0;
  choices.bitrate = 13;
  choices.quality = 0;
  choices.stereoMode = 1;
  // Under CBR the limits and the VBR quality are not applied. The row therefore keeps its maximum
  // of 256 and its quality of 4, where VBR would have written 0 and 9.
  choices.minBitrate = choices.maxBitrate = kNoBitrateLimitIndex;
  choices.vbrQuality = 9;
  EncoderSettings row = VbrRecord();
  QString path = "/in/a.mp3";
  ApplyChoicesToRow(choices, row, path);

  EncoderSettings expected = VbrRecord();
  expected.bEnableVBR = expected.bWriteVBRHeader = 0;
  expected.dwBitrate = 192;
  expected.nPreset = LQP_NORMAL;
  expected.nMode = BE_MP3_MODE_JSTEREO;
  EXPECT_EQ(0, std::memcmp(&row, &expected, sizeof row));
  EXPECT_EQ(path, "/out/a.mp3");
}

// Under VBR dwBitrate holds the lower limit. The row starts with 64 and 256, so the two zeros
// prove that the empty entry is written and not skipped like a position outside the list.
TEST(ApplyingChoicesToARow, TheEmptyLimitEntryMeansLameItsOwnLimit) {
  DialogChoices choices;
  choices.encodeType = 1;
  choices.minBitrate = kNoBitrateLimitIndex;
  choices.maxBitrate = kNoBitrateLimitIndex;
  EncoderSettings row = VbrRecord();
  QString path = "/in/a.mp3";
  ApplyChoicesToRow(choices, row, path);
  EXPECT_EQ(row.dwBitrate, 0u);
  EXPECT_EQ(row.dwMaxBitrate, 0u);
  EXPECT_EQ(row.bEnableVBR, kRecordTrue);
  EXPECT_EQ(row.bWriteVBRHeader, kRecordTrue);
}

// Where a row's MP3 goes under the tree and pattern choices. Without either, the row keeps its
// file name in the chosen folder exactly as MoveResultPath puts it (the first cases).
struct ChosenPathCase {
  const char* name;
  const char* folder;
  bool keepTree;
  const char* pattern;
  const char* source;
  // With keepTree, the part of the source's folder below root is rebuilt under folder:
  // /m/A/B/x.wav with root /m adds A/B. An empty root adds nothing.
  const char* root;
  const char* resultPath;
  const char* chosen;
};
void PrintTo(const ChosenPathCase& c, std::ostream* os) { *os << c.name; }

class ChoosingAResultPath : public ::testing::TestWithParam<ChosenPathCase> {};

TEST_P(ChoosingAResultPath, FollowsTheTreeAndPatternChoices) {
  const ChosenPathCase& c = GetParam();
  DialogChoices choices;
  choices.destinationDirectory = c.folder;
  choices.keepTree = c.keepTree;
  choices.namePattern = c.pattern;
  const RowSource row{c.source, c.root};
  EXPECT_EQ(ChosenResultPath(choices, row, c.resultPath), c.chosen);
  EncoderSettings settings = DefaultSettings;
  QString path = c.resultPath;
  // This overload has to reach the same path as the direct call above, so the two cannot drift
  // apart.
  ApplyChoicesToRow(choices, row, settings, path);
  EXPECT_EQ(path, c.chosen);

  // The dialog shows the folder the path was made for, so OK again changes nothing.
  const QString shown = ResultPathForDialog(c.chosen, row, c.keepTree, c.pattern);
  // The text before the last slash never ends in one here, so it can only equal a folder written
  // without a trailing slash. Empty folders and "/out//" are left out for that reason.
  if (QString(c.folder).startsWith(u'/') && !QString(c.folder).endsWith(u'/')) {
    EXPECT_EQ(shown.left(shown.lastIndexOf(u'/')), c.folder);
    // Feeds the shown folder back with the finished path as the current one. For /out/A/B/x.mp3
    // the folder must be /out/; were it still /out/A/B/, the tree would be added twice.
    choices.destinationDirectory = shown.left(shown.lastIndexOf(u'/') + 1);
    EXPECT_EQ(ChosenResultPath(choices, row, c.chosen), c.chosen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoosingAResultPath,
    ::testing::Values(
        ChosenPathCase{"NeitherMovesTheName", "/out", false, "", "/m/A/B/x.wav", "/m", "/in/x (2).mp3",
                       "/out/x (2).mp3"},
        ChosenPathCase{"NeitherWithEmptyFolder", "", false, "", "/m/A/x.wav", "/m", "/m/A/x.mp3", "/x.mp3"},
        ChosenPathCase{"TreeBelowTheRoot", "/out", true, "", "/m/A/B/x.wav", "/m", "/m/A/B/x.mp3",
                       "/out/A/B/x.mp3"},
        ChosenPathCase{"TreeWithTrailingSeparators", "/out//", true, "", "/m/A/x.wav", "/m/", "/m/A/x.mp3",
                       "/out/A/x.mp3"},
        ChosenPathCase{"TreeOfARowWithoutRootIsFlat", "/out", true, "", "/m/A/B/x.wav", "", "/m/A/B/x.mp3",
                       "/out/x.mp3"},
        ChosenPathCase{"TreeWithoutFolderStaysBesideTheSource", "", true, "", "/m/A/x.wav", "/m", "/m/A/x.mp3",
                       "/m/A/x.mp3"},
        ChosenPathCase{"PatternWithoutTags", "/out", false, "<filename> copy", "/m/A/x.wav", "/m",
                       "/m/A/x.mp3", "/out/x copy.mp3"},
        ChosenPathCase{"PatternOfAnUnreadableSourceGivesUnknown", "/out", true, "<artist>/<title>",
                       "/m/A/x.wav", "/m", "/m/A/x.mp3", "/out/Unknown/x.mp3"},
        ChosenPathCase{"PatternReplacesTheTreeAndFolderKeepsIt", "/out", true, "<folder>/<title>",
                       "/m/A/B/x.wav", "/m", "/m/A/B/x.mp3", "/out/A/B/x.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tree part is taken off only if the path's folder really ends in it. With the tree on,
// /out/A/x.mp3 loses A, while /out/x.mp3 has no A to lose. /A/x.mp3 consists of nothing but the
// tree part and leaves the root.
TEST(ResultPathForTheDialog, KeepsAPathTheChoicesDidNotMake) {
  const RowSource row{"/m/A/x.wav", "/m"};
  EXPECT_EQ(ResultPathForDialog("/out/A/x.mp3", row, false, ""), "/out/A/x.mp3");
  EXPECT_EQ(ResultPathForDialog("/out/x.mp3", row, true, ""), "/out/x.mp3");
  EXPECT_EQ(ResultPathForDialog("/out/A/x.mp3", row, true, ""), "/out/x.mp3");
  EXPECT_EQ(ResultPathForDialog("/A/x.mp3", row, true, ""), "/x.mp3");
}

}  // namespace
}  // namespace velmo
