#pragma once
// The directory panel's widgets: a header with the logo and the panel's caption, and below it the
// folder tree of the file system, rooted at "/". The tree shows folders only and, like the file
// dialog, no dot-folders; a scan of a folder still goes through the dot-folders below it.

#include <QFrame>
#include <QString>

class QFileSystemModel;
class QLabel;
class QTreeView;

namespace velmo {

class DirectoryPanel final : public QFrame {
  Q_OBJECT
 public:
  explicit DirectoryPanel(QWidget* parent = nullptr);

  QWidget* Header() const { return header_; }    // Panel2
  QLabel* Logo() const { return logo_; }         // DirSelectLogo
  QLabel* Caption() const { return caption_; }   // DirPanelName
  QTreeView* Tree() const { return tree_; }      // DirectoryTreeView

  // The path of the selected folder as Qt's model names it (velmo/diagnostics/QtPathNames.h gives
  // its exact bytes); empty when no folder is selected. The model leaves out the folders whose
  // names are not UTF-8: it finds them no folder under its own reading of their names.
  QString SelectedFolder() const;
  // Selects the folder with this absolute path, opening the folders above it, and keeps it in view
  // while the tree fills in, until the user clicks, scrolls or types in the tree. Throws
  // velmo::Exception when the path names no existing folder; the selection then stays as it was.
  void SelectFolder(const QString& path);
  // Opens the selected folder by one level; nothing when no folder is selected.
  void ExpandSelectedFolder();

 signals:
  // A character key in the tree; Enter arrives as character 13.
  void TreeKeyPress(QChar key);
  void LogoDoubleClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* header_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* caption_ = nullptr;
  QTreeView* tree_ = nullptr;
  QFileSystemModel* folders_ = nullptr;
  bool scrollPending_ = false;

  void ScrollToSelection();
};

}  // namespace velmo
