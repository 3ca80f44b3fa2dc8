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
  // One window goes through all the widths, both growing and shrinking, so width that a path
  // column failed to give back would show in the next step.
  for (const int width : {1400, 1000, 1700, 600}) {
    SCOPED_TRACE(width);
    ResizeTo(*window, width);
    EXPECT_EQ(list.columnWidth(NameColumn), 88);
    for (const int column : {ProgressColumn, BytesColumn, BpsColumn, SettingsColumn})
      EXPECT_EQ(list.columnWidth(column), 83) << "column " << column;
    const int path = list.columnWidth(PathColumn), result = list.columnWidth(ResultPathColumn);
    EXPECT_GE(path, 83);
    // An odd number of spare pixels cannot be halved evenly, hence the tolerance of 1.
    EXPECT_LE(std::abs(path - result), 1) << "the two path columns share the spare width";
    // At the floor of 83 the columns may be wider than the view: 88 + 4 × 83 + 2 × 83 = 586 for
    // the seven checked here. The sum has to match the viewport only above that floor.
    if (path > 83) EXPECT_EQ(ColumnsWidth(*window), list.viewport()->width()) << "the columns reach the edge";
  }
  ResizeTo(*window, 1400);
  EXPECT_GT(list.columnWidth(PathColumn), 83 + 200);
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
}

TEST_F(JobListColumns, StoredWidthsLoadAndTheShownWidthsAreSaved) {
  StoreValue("Column1", "REG_DWORD", "300");
  StoreValue("Column3", "REG_DWORD", "120");
  int shownPath = 0;
  {
    // The inner scope destroys the window before the key is read below, so the widths it saves on
    // the way out are already stored.
    const auto window = MakeWindow();
    ResizeTo(*window, 793);
    EXPECT_GE(window->ListView1->columnWidth(PathColumn), 300) << "never below its stored width";
    EXPECT_EQ(window->ListView1->columnWidth(ProgressColumn), 120);
    ResizeTo(*window, 1200);
    shownPath = window->ListView1->columnWidth(PathColumn);
    EXPECT_GT(shownPath, 300);
  }
  const std::optional<registry::Key> key = OpenSettingsKey(registry::Access::ReadOnly);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->readInteger("Column1"), quint32(shownPath));
}

}  // namespace
}  // namespace velmo::test
