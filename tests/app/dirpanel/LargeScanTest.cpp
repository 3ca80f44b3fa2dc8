// A scan of a large nested tree through the real window: every file once, the counter while it
// runs, and nothing more from a second scan.
#include "tests/app/dirpanel/ScanFixtures.h"
#include "tests/app/mainwindow/WindowFixture.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QTest>
#include <QTreeView>

namespace velmo::test {
namespace {

using DirectoryScanOfManyFiles = WindowTest;

TEST_F(DirectoryScanOfManyFiles, FiveThousandFilesInNestedFoldersAreAddedOnceWithTheCounterShown) {
  constexpr int kFiles = 5000;
  const QString root = MakeFolder(files_.path(), "tree");
  const QStringList paths = MakeWavTree(root, kFiles, 50);
  const auto window = MakeWindow();
  WindowProbe(*window).ScanningText = QStringLiteral("Scanning");
  auto* folders = qobject_cast<QFileSystemModel*>(WindowProbe(*window).DirectoryTreeView->model());
  WindowProbe(*window).DirectoryTreeView->setCurrentIndex(folders->index(root));
  ASSERT_EQ(window->SelectedDirectory(), root);

  LabelWatch watch(window->DirPanelName);
  QTest::keyClick(WindowProbe(*window).DirectoryTreeView, Qt::Key_Return);

  ASSERT_EQ(window->JobList().rowCount(), kFiles);
  QSet<QString> sources;
  for (int row = 0; row < kFiles; ++row) {
    sources.insert(window->JobList().SourcePath(row));
    if (row % 997 == 0) {
      EXPECT_EQ(window->JobList().Cell(row, BpsColumn), "8000");
    }
  }
  EXPECT_EQ(sources, QSet<QString>(paths.begin(), paths.end()));
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
  // The counter ran up through every count to the total while the tree was walked.
  ASSERT_FALSE(watch.texts.isEmpty());
  int previous = 0;
  for (const QString& text : watch.texts) {
    const int count = CounterValue(text, "Scanning");
    ASSERT_EQ(count, previous + 1) << text.toStdString();
    previous = count;
  }
  EXPECT_EQ(previous, kFiles);
  EXPECT_EQ(prompts_.calls().size(), 0u);

  QTest::keyClick(WindowProbe(*window).DirectoryTreeView, Qt::Key_Return);
  EXPECT_EQ(window->JobList().rowCount(), kFiles);
  EXPECT_EQ(window->DirPanelName->text(), " Directory panel");
}

}  // namespace
}  // namespace velmo::test
