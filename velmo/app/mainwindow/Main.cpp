// Lifecycle of the main window: creation, first showing, resizing and destruction.
#include "velmo/app/mainwindow/Main.h"

#include "lame_enc/lame_enc.h"
#include "velmo/app/desktop/AppIcon.h"
#include "velmo/app/dirpanel/DirectoryPanel.h"
#include "velmo/app/joblist/PathColumnsFill.h"
#include "velmo/app/desktop/VelmoApplication.h"
#include "velmo/app/mainwindow/OptionChecks.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/wma/vindra.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <algorithm>
#include <climits>
#include <cstring>

namespace velmo {

TVelmoMain::TVelmoMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("VelmoMain"));
  setWindowIcon(AppIcon());
  jobList_ = new JobListModel(SettingsTemplate, this);
  Run = new EncodeRun(*this, this);
  connect(Run, &EncodeRun::Ended, this, [this](bool everyJobCompleted) {
    if (!destroying_) emit RunEnded(everyJobCompleted);
  });
  CreateActions();
  CreateMenus();
  CreateToolBars();
  CreateStatusBands();
  CreateClient();
  ConnectHandlers();
  CreateMenuKeys();
  ConnectDesktopHandlers();
  CreateOptionsDialog();
  resize(793, 574);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  VelmoApplication::SetExceptionHandler([this](const std::exception& e) { ApplicationEventsException(e); });
  SetStopRunHook(&TMP3EncodeThread::RequestStopOfRunningThreads);
  Guarded([this] { FormCreate(); });
}

TVelmoMain::~TVelmoMain() {
  FormDestroy();
  VelmoApplication::SetExceptionHandler(nullptr);
  SetStopRunHook(nullptr);
}

void TVelmoMain::FormCreate() {
  WmaSupported = WmaAvailable();
  ProgramVersion = GetVersionText();
  setWindowTitle(QStringLiteral("CV MP3 Encoder v%1").arg(ProgramVersion));
  std::memset(&SettingsTemplate, 0, sizeof SettingsTemplate);
  SettingsTemplate = DefaultSettings;
  JobsAtOnce = int(*ReadSetting(settings::Jobs));
  ShowJobsAtOnce();
  LoadStartupSettings(SettingsTemplate, *this);
  optionChecks_->Load();
  // Without a stored folder the tree starts at the user's own files rather than at "/".
  if (SelectedDirectory().isEmpty() && QFileInfo(QDir::homePath()).isDir())
    directoryPanel_->SelectFolder(QDir::homePath());
}

void TVelmoMain::FormShow() {
  SpeedText = QStringLiteral("Speed");
  EstimatedText = QStringLiteral("Estimated time");
  ElapsedText = QStringLiteral("Elapsed time");

  BE_VERSION version{};
  beVersion(&version);
  LameVersion->setText(QString::asprintf("Lame %d.%d (Engine %d.%d)", version.byDLLMajorVersion,
                                         version.byDLLMinorVersion, version.byMajorVersion,
                                         version.byMinorVersion));
  // The command line's sources join the list before the start-up run from the environment, so
  // that a run from either takes them all.
  Guarded([this] { AddCommandLineSources(); });
  AutoEncodeFromEnvironment();
  if (commandLine_.encode && !RunGoingOn()) Guarded([this] { EncodeActionExecute(); });
  ApplyLanguageFile();
  ShowCoreCountInJobsMenu();
}

void TVelmoMain::FormResize() {
  // The tool-bar rows follow the window's width by themselves, so the bands need no resizing here.
}

void TVelmoMain::FormDestroy() {
  destroying_ = true;
  Guarded([this] {
    WindowLayout layout;
    // The widths the columns have of their own: what a window wider or narrower than the last gave
    // them or took from them is not kept.
    for (int column = 0; column < kJobListColumns; ++column)
      layout.columnWidths[size_t(column)] = columnsFill_->OwnWidth(column);
    layout.width = width();
    layout.height = height();
    layout.dir = SelectedDirectory();
    layout.dirPanelWidth = dirPanelWidth_;
    SaveShutdownSettings(layout);
    WriteJobsAtOnce(quint32(jobsToStore_.value_or(JobsAtOnce)));
    optionChecks_->Save();
  });
  Run->StopAndWait();
}

void TVelmoMain::setVisible(bool visible) {
  QMainWindow::setVisible(visible);
  if (!visible || shown_) return;
  shown_ = true;
  Guarded([this] { FormShow(); });
}

void TVelmoMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TVelmoMain::DeleteSourceActionExecute() {
  // The action has flipped its check mark (menu item, check box or Ctrl+D); it is not stored.
  DeleteSourceFlag = DeleteSourceAction->isChecked();
  Run->SetDeleteSource(DeleteSourceFlag);
}

void TVelmoMain::ApplicationEventsException(const std::exception& e) {
  ReportException(FormatExceptionInfo(e));
}

// --- The stored layout, handed over by the start-up load ---

void TVelmoMain::setColumnWidth(int column, int width) { ListView1->setColumnWidth(column, width); }

// A stored size larger than the screen (a hive edited by hand, a smaller monitor now) would give a
// window the user cannot reach the edges of, and gigabytes of backing store.
static QRect AvailableArea(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, INT_MAX, INT_MAX);
}

void TVelmoMain::setWindowWidth(int width) {
  resize(qMax(minimumWidth(), qMin(width, AvailableArea(*this).width())), height());
  KeepOnScreen();
}

void TVelmoMain::setWindowHeight(int height) {
  resize(width(), qMax(minimumHeight(), qMin(height, AvailableArea(*this).height())));
  KeepOnScreen();
}

void TVelmoMain::KeepOnScreen() {
  const QRect area = AvailableArea(*this);
  const QRect frame = frameGeometry();
  const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
  const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) move(x, y);
}

}  // namespace velmo
