// The directory panel's place in the window: the panel beside the job list, its splitter, showing
// and hiding it, its folder and width in the stored layout, and the folder scans that add rows.
#include "velmo/app/dirpanel/DirectoryPanel.h"
#include "velmo/app/core/FolderScan.h"
#include "velmo/app/core/RowNaming.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/app/mainwindow/ListUpdate.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/QtPathNames.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <algorithm>

namespace velmo {
namespace {

// What a scan changes for its duration, put back however it ends: the panel's caption, which shows
// the counter meanwhile, and the window's scan flag.
class ScanScope {
 public:
  ScanScope(QLabel& caption, bool& going) : caption_(caption), remembered_(caption.text()), going_(going) {
    going_ = true;
  }
  ~ScanScope() {
    caption_.setText(remembered_);
    going_ = false;
  }
  ScanScope(const ScanScope&) = delete;
  ScanScope& operator=(const ScanScope&) = delete;

 private:
  QLabel& caption_;
  const QString remembered_;
  bool& going_;
};

}  // namespace

void TVelmoMain::CreateDirPanel() {
  directoryPanel_ = new DirectoryPanel(ClientSplitter);
  DirPanel = directoryPanel_;
  Panel2 = directoryPanel_->Header();
  DirSelectLogo = directoryPanel_->Logo();
  DirPanelName = directoryPanel_->Caption();
  DirectoryTreeView = directoryPanel_->Tree();
  connect(directoryPanel_, &DirectoryPanel::TreeKeyPress, this,
          [this](QChar key) { Guarded([&] { DirectoryTreeViewKeyPress(key); }); });
  connect(directoryPanel_, &DirectoryPanel::LogoDoubleClick, this,
          [this] { Guarded([this] { DirSelectLogoDblClick(); }); });
}

void TVelmoMain::DirectoryTreeViewKeyPress(QChar key) {
  if (key.unicode() == 13) ScanSelectedDirectory();
}

void TVelmoMain::DirSelectLogoDblClick() { ScanSelectedDirectory(); }

void TVelmoMain::ScanSelectedDirectory() {
  const QString folder = directoryPanel_->SelectedFolder();
  if (folder.isEmpty()) return ScanFolderIntoList(folder);
  const QString exact = ExactPathOfQt(folder);
  if (!exact.isEmpty()) ScanFolderIntoList(exact);
}

QString TVelmoMain::ExactPathOfQt(const QString& qtPath) {
  const Result<QString> exact = PathOfQtName(qtPath, Texts.qtPaths);
  if (exact) return *exact;
  CurrentPrompts().showMessage(exact.reason(), ApplicationTitle());
  return {};
}

void TVelmoMain::ScanFolderIntoList(const QString& folder) {
  // A scan handles events while it runs, so Enter or a double-click can arrive in the middle of
  // one. A second scan inside the first would add rows the first has not yet checked against the
  // list, and twice over; it is refused instead.
  if (scanGoingOn_) return;
  ScanScope scope(*DirPanelName, scanGoingOn_);
  DirPanelName->setText(ScanningText);

  FoundFiles found;
  ScanFolder(folder, ScanPatterns(WmaSupported), found, true,
             [this](qsizetype count) {
               DirPanelName->setText(ScanningText + QStringLiteral(": ") + QString::number(count));
               QCoreApplication::processEvents();
             },
             commandLine_.followLinks ? FolderLinks::Follow : FolderLinks::Skip);

  {
    const ListUpdate update(ListView1);
    const int first = JobList().rowCount();
    AddScannedRows(JobList(), folder, found.paths(), WmaSupported, MissingSourceText,
                   [] { QCoreApplication::processEvents(); }, Texts.cue);
    NameRowsByStoredNaming(JobList(), first);
  }
  // The status band tells what the scan left out, until the next scan.
  ScanNotAudio = CountNotAudio(found.passedOver(), WmaSupported);
  ScanMp3LeftOut = int(Mp3Files(found.passedOver()).size());
  ScheduleListSummary();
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

QString TVelmoMain::SelectedDirectory() const {
  // Where a dialog starts and what the layout keeps: nothing rather than a folder that is not there.
  const Result<QString> exact = PathOfQtName(directoryPanel_->SelectedFolder(), Texts.qtPaths);
  return exact ? *exact : QString();
}

void TVelmoMain::setDirectory(const QString& path) { directoryPanel_->SelectFolder(path); }

void TVelmoMain::expandSelectedDirectory() { directoryPanel_->ExpandSelectedFolder(); }

void TVelmoMain::setDirPanelWidth(int width) {
  dirPanelWidth_ = width;
  const QList<int> sizes = ClientSplitter->sizes();
  const int total = sizes.size() == 2 && sizes[0] + sizes[1] > 0 ? sizes[0] + sizes[1] : this->width();
  ClientSplitter->setSizes({width, std::max(total - width, 1)});
}

}  // namespace velmo
