// The job list's columns at a given window width: the spare width goes to Path and ResultPath, the
// other columns keep theirs, and stored widths still load and save.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/diagnostics/SettingsKey.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace velmo::test {
namespace {

class JobListColumns : public WindowTest {
 protected:
  // Sums the width of every column, so the total can be compared with the list's viewport.
  static int ColumnsWidth(const TVelmoMain& window) {
    int total = 0;
    for (int column = 0; column < JobColumnCount; ++column) total += window.ListView1->columnWidth(column);
    return total;
  }
  static void ResizeTo(TVelmoMain& window, int width) {
    window.resize(width, 574);
    QTest::qWait(20);  // the resize reaches the list's viewport
  }
};

TEST_F(JobListColumns, TheSpareWidthGoesToThePathColumnsAndComesBackFromThem) {
  const auto window = MakeWindow();
  const QTableView& list = *window->ListView1;
  const int settingsWidth = list.columnWidth(SettingsColumn);  // as wide as its text
  for (const int width : {1400, 1000, 1700, 600}) {
    SCOPED_TRACE(width);
    ResizeTo(*window, width);
    EXPECT_EQ(list.columnWidth(NameColumn), 88);
    EXPECT_EQ(list.columnWidth(SettingsColumn), settingsWidth);
    for (const int column : {ProgressColumn, BytesColumn, BpsColumn})
      EXPECT_EQ(list.columnWidth(column), 83) << "column " << column;
    const int path = list.columnWidth(PathColumn), result = list.columnWidth(ResultPathColumn);
    EXPECT_GE(path, 83);
    EXPECT_LE(std::abs(path - result), 1) << "the two path columns share the spare width";
    if (path > 83) EXPECT_EQ(ColumnsWidth(*window), list.viewport()->width()) << "the columns reach the edge";
  }
  ResizeTo(*window, 1400);
  EXPECT_GT(list.columnWidth(PathColumn), 83 + 200);
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
}

// A width of its own (stored, or set by the user) stays the column's, and is what is saved; at the
// default window width no such width pushes the other columns out of view.
TEST_F(JobListColumns, StoredWidthsLoadGiveWayAtTheDefaultWidthAndAreSavedAsTheirOwn) {
  StoreValue("Column1", "REG_DWORD", "300");
  StoreValue("Column3", "REG_DWORD", "120");
  {
    const auto window = MakeWindow();
    ResizeTo(*window, 793);
    const QTableView& list = *window->ListView1;
    EXPECT_EQ(list.columnWidth(PathColumn), 83) << "gave way, down to its first width";
    EXPECT_EQ(list.columnWidth(ProgressColumn), 83);
    ResizeTo(*window, 1200);
    EXPECT_EQ(list.columnWidth(ProgressColumn), 120) << "its own width again once there is room";
    EXPECT_GT(list.columnWidth(PathColumn), 300) << "its own width and a share of the spare";
    EXPECT_EQ(ColumnsWidth(*window), list.viewport()->width());
  }
  const std::optional<registry::Key> key = OpenSettingsKey(registry::Access::ReadOnly);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->readInteger("Column1"), 300u);
  EXPECT_EQ(key->readInteger("Column2"), 83u) << "a share of the spare width is not stored";
  EXPECT_EQ(key->readInteger("Column3"), 120u);
}

// What a wide window gave the path columns is not kept: the next start at the default width shows
// the columns as the first start did, and a width the user set in the wide window is kept.
TEST_F(JobListColumns, AWideWindowsLayoutLeavesTheDefaultWidthAsItWas) {
  std::vector<int> first;
  {
    const auto window = MakeWindow();
    ResizeTo(*window, 793);
    for (int column = 0; column < JobColumnCount; ++column) first.push_back(window->ListView1->columnWidth(column));
    ResizeTo(*window, 1600);
    window->ListView1->setColumnWidth(BytesColumn, 140);  // as the user drags it
  }
  const auto window = MakeWindow();
  ResizeTo(*window, 793);
  for (int column = 0; column < JobColumnCount; ++column)
    EXPECT_EQ(window->ListView1->columnWidth(column), first[size_t(column)]) << "column " << column;
  ResizeTo(*window, 1600);
  EXPECT_EQ(window->ListView1->columnWidth(BytesColumn), 140);
}

}  // namespace
}  // namespace velmo::test
