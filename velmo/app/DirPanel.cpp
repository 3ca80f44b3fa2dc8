// The directory panel's place in the window: the panel beside the job list, its splitter, showing
// and hiding it, and its folder and width in the stored layout. The folder tree inside it is the
// directory panel's own.
#include "velmo/app/Main.h"

#include <QAction>
#include <QFrame>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace velmo {

void TVelmoMain::CreateDirPanel() {
  auto* panel = new QFrame(ClientSplitter);
  panel->setObjectName(QStringLiteral("DirPanel"));
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  panel->setMinimumWidth(40);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  DirPanel = panel;
}

void TVelmoMain::ToggleDirPanelExecute() {
  // The action has flipped its check mark; it is on at every start.
  if (ToggleDirPanel->isChecked()) {
    DirSplitter->show();
    DirPanel->show();
  } else {
    DirSplitter->hide();
    DirPanel->hide();
  }
}

QString TVelmoMain::SelectedDirectory() const { return dirPanelPath_; }

void TVelmoMain::setDirectory(const QString& path) { dirPanelPath_ = path; }

void TVelmoMain::expandSelectedDirectory() {
  // Nothing to expand until the panel shows a folder tree.
}

void TVelmoMain::setDirPanelWidth(int width) {
  dirPanelWidth_ = width;
  const QList<int> sizes = ClientSplitter->sizes();
  const int total = sizes.size() == 2 && sizes[0] + sizes[1] > 0 ? sizes[0] + sizes[1] : this->width();
  ClientSplitter->setSizes({width, std::max(total - width, 1)});
}

}  // namespace velmo
