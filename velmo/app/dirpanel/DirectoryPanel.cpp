/*
 * Builds the panel's header and folder tree and turns input on them into two signals. A single
 * flag, scrollPending_, ties the rest together: SelectFolder sets it, the model's signals and
 * showEvent scroll to the selection while it is set, and the event filter clears it at the first
 * key, click or wheel turn in the tree. The constructor creates the model before the tree that
 * shows it, and both before the connections that use them.
 */
#include "velmo/app/dirpanel/DirectoryPanel.h"

#include "velmo/diagnostics/Exceptions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmo {

DirectoryPanel::DirectoryPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("DirPanel"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMinimumWidth(40);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  header_ = new QFrame(this);
  header_->setObjectName(QStringLiteral("Panel2"));
  // The 32 pixels less the layout's margin of 1 above and below leave 30, the height of the logo.
  header_->setFixedHeight(32);
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(0, 1, 0, 1);
  headerLayout->setSpacing(0);
  logo_ = new QLabel(header_);
  logo_->setObjectName(QStringLiteral("DirSelectLogo"));
  logo_->setFixedSize(32, 30);
  logo_->setScaledContents(true);
  logo_->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(32, 30));
  caption_ = new QLabel(QStringLiteral(" Directory panel"), header_);
  caption_->setObjectName(QStringLiteral("DirPanelName"));
  // The counter of a long scan must not widen the panel.
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerLayout->addWidget(logo_);
  headerLayout->addWidget(caption_, 1);
  layout->addWidget(header_);

  folders_ = new QFileSystemModel(this);
  folders_->setObjectName(QStringLiteral("DirectoryTreeModel"));
  // Without watching, the model does not follow folders that are created or removed on disk after
  // it has read their parent.
  folders_->setOption(QFileSystemModel::DontWatchForChanges);
  // Dot-folders stay out of the tree, as in the file dialog; a scan still collects what is in them.
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folders_->setRootPath(QStringLiteral("/"));

  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("DirectoryTreeView"));
  tree_->setModel(folders_);
  // Column 0 holds the folder name; the columns after it, such as size and type, are hidden.
  for (int column = 1; column < folders_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setHeaderHidden(true);
  tree_->setIndentation(19);
  tree_->setRootIsDecorated(false);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setExpandsOnDoubleClick(true);
  // Keys arrive at the tree itself, but mouse and wheel events at its viewport, so the filter must
  // sit on both.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  layout->addWidget(tree_, 1);
  logo_->installEventFilter(this);

  // The root has no button of its own, so it starts open.
  tree_->expand(folders_->index(QStringLiteral("/")));

  // The folders above a selected one are read in the background, and each that arrives moves the
  // selection down: it is scrolled into view again until the user takes over the tree.
  const auto keepInView = [this] {
    // The zero timer lets the model finish its change and the view take it in before the scroll.
    // The flag is tested again because the user may have clicked in between, and the timer is
    // dropped if the panel is destroyed first.
    if (scrollPending_) QTimer::singleShot(0, this, [this] { if (scrollPending_) ScrollToSelection(); });
  };
  connect(folders_, &QFileSystemModel::directoryLoaded, this, keepInView);
  connect(folders_, &QFileSystemModel::rowsInserted, this, keepInView);
  connect(folders_, &QFileSystemModel::layoutChanged, this, keepInView);
}

void DirectoryPanel::ScrollToSelection() {
  const QModelIndex current = tree_->currentIndex();
  if (current.isValid()) tree_->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

// A folder can be selected while the panel is still hidden and not yet laid out, so the scroll is
// repeated once it is shown.
void DirectoryPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (scrollPending_) ScrollToSelection();
}

QString DirectoryPanel::SelectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  return selected.isEmpty() ? QString() : folders_->filePath(selected.first());
}

void DirectoryPanel::SelectFolder(const QString& path) {
  const QString folder = QDir::cleanPath(path);
  // A relative or empty path fails here, before anything in the tree is touched, which is why a
  // throw leaves the selection as it was.
  const QModelIndex index =
      QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folders_->index(folder) : QModelIndex();
  if (!index.isValid()) throw Exception(QStringLiteral("Folder not found: \"%1\"").arg(path));
  // From the top down, so that each folder opened is shown and reads its subfolders.
  QModelIndexList above;
  // For "/a/b/c" this collects "/", "/a" and "/a/b"; the selected folder itself is not opened.
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) above.prepend(parent);
  for (const QModelIndex& folder : above) tree_->expand(folder);
  tree_->setCurrentIndex(index);
  scrollPending_ = true;
  ScrollToSelection();
}

void DirectoryPanel::ExpandSelectedFolder() {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  if (!selected.isEmpty()) tree_->expand(selected.first());
}

// The first test only notes that the user has taken over and lets the event go on. Enter and the
// logo's double-click are consumed, so the tree does not act on Enter as well; other keys with a
// text are signalled and still reach the tree, which keeps its own keyboard handling.
bool DirectoryPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == tree_ && type == QEvent::KeyPress) ||
      (watched == tree_->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::Wheel)))
    scrollPending_ = false;
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      emit TreeKeyPress(QChar(13));
      return true;
    }
    if (!key->text().isEmpty()) emit TreeKeyPress(key->text().front());
  } else if (watched == logo_ && event->type() == QEvent::MouseButtonDblClick) {
    emit LogoDoubleClick();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace velmo
