#pragma once
// The main window VelmoMain: the job list, its actions and menus, the run control and the run
// displays. The window is split over several files by concern:
//   Main.cpp            lifecycle (FormCreate, FormShow, FormResize, FormDestroy), layout store
//   MainLayout.cpp      actions, menus, tool bars, panels and the job list view
//   JobList.cpp         adding, deleting, selecting and sorting rows
//   RunControl.cpp      starting and stopping runs, switching actions
//   ProgressDisplay.cpp the run start, progress and run end displays and the elapsed-time timer
//   MainDirPanel.cpp    the directory panel's place in the window and its folder scans
//   MainOptions.cpp     the encoder options: the dialog, applied to the selected rows
//   MainJobsMenu.cpp    the Options menu's "Jobs at once"
//   MainSources.cpp     adding what the command line, drops and "Add folder…" name
//   MainKeyboard.cpp    the menus from the keyboard, Quit, and closing during a run
//   RunEndNotice.cpp    the summary of a finished run and its desktop notification
//   ListSummary.cpp     the list's job count and size while no run goes on
//   OptionChecks.cpp    the Options menu's check items that show a stored flag, from one table
//   ShownRun.h          what the window keeps of the run it shows (rows, start time, displays up)
// The run itself (job lists, byte counts, job taking, the rows' cells) is EncodeRun, which the
// window owns and shows. Public are only the components other parts reach and what the program's
// start uses; tests reach the rest through tests/app/mainwindow/WindowProbe.h.

#include "velmo/app/core/CommandLine.h"
#include "velmo/app/desktop/DesktopTexts.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/run/EncodeRun.h"
#include "velmo/app/core/JobListModel.h"
#include "velmo/app/mainwindow/ShownRun.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/options/DialogChoices.h"
#include "velmo/options/store/SettingsStore.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTableView;
class QTimer;
class QToolBar;
class QTreeView;

namespace velmo {

class CommandLineRunOutput;
class DirectoryPanel;
class HelpMenu;
class OptionChecks;
class PathColumnsFill;
class TProperties;

// A menu title with its first letter marked as the Alt key ("File" -> "&File"); a title that marks
// a letter of its own keeps it.
QString MenuMnemonicText(const QString& title);

namespace test {
struct WindowProbe;
}

class TVelmoMain final : public QMainWindow, public LayoutSink, public RunDisplay {
  Q_OBJECT
 public:
  explicit TVelmoMain(QWidget* parent = nullptr);
  ~TVelmoMain() override;

  // --- Components other parts reach: the actions, the menus and the parts the language file
  // names (design names are their object names) ---
  QAction* AddFiles = nullptr;
  QAction* EncodeAction = nullptr;
  QAction* EncoderOptions = nullptr;
  QAction* DeleteSourceAction = nullptr;
  QAction* DeleteItemAction = nullptr;
  QAction* StopEncoding = nullptr;
  QAction* ToggleDirPanel = nullptr;
  QAction* AddFolder = nullptr;  // "Add folder…": a folder browser, then a scan of the folder
  QAction* Quit = nullptr;       // File > Quit
  QAction* CopyTagsAction = nullptr;  // checked: each MP3 gets its source's tags (stored)
  QAction* ReplayGainAction = nullptr;  // checked: each MP3 gets ReplayGain values (stored)
  QMenu* File1 = nullptr;
  QMenu* Options1 = nullptr;
  QMenu* Help1 = nullptr;
  QCheckBox* DeleteSourceCheckbox = nullptr;
  QLabel* DirPanelName = nullptr;
  QTableView* ListView1 = nullptr;

  JobListModel& JobList() { return *jobList_; }
  const JobListModel& JobList() const { return *jobList_; }
  // The common steps of adding a row for a full source path; returns the row.
  int AddJobRow(const QString& path);
  // The same with the stored naming read once by a caller adding many rows (StoredRowNaming).
  int AddJobRow(const QString& path, const std::optional<NamingChoices>& storedNaming);
  // The selected folder's path; empty when none is selected.
  QString SelectedDirectory() const;

  // The command line's paths and run, taken when the window is first shown.
  // A --jobs count applies to this start only: the stored count stays, unless the Jobs menu
  // changes it.
  void UseCommandLine(const CommandLine& commandLine);
  // What the command line's run tells outside the window (report, status and summary lines); not
  // owned, nullptr for none. It sees the first run that starts after this call.
  void UseRunOutput(CommandLineRunOutput* output) { runOutput_ = output; }
  bool RunGoingOn() const { return Run->GoingOn(); }
  // The first showing runs FormShow once the window is on the screen, so that no report of the
  // start-up's sources comes before it.
  void setVisible(bool visible) override;

 signals:
  // The encoder thread has ended; true when every job of the run produced its MP3 to the end.
  void RunEnded(bool everyJobCompleted);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tests reach the window's own state through it.
  friend struct test::WindowProbe;

  // --- The window's own state ---
  bool WmaSupported = false;
  QString ProgramVersion;
  EncoderSettings SettingsTemplate{};  // copied into every new row
  bool DeleteSourceFlag = false;
  QString LanguageCode;
  QString SpeedText, EstimatedText, ElapsedText, ScanningText;
  DesktopTexts Texts;
  // "JobListSummary": the text of ListSummaryLabel, the job count and the size of the sources.
  QString JobListSummaryText = QStringLiteral("Jobs: %1 (%2)");
  // "ScanNotAudio": after it in the status band, the files the last folder scan left out as no audio.
  QString ScanNotAudioText = QStringLiteral("%1 files are not audio");
  int ScanNotAudio = 0;  // of the last folder scan
  // "ScanMp3LeftOut": after that, the MP3 files the last folder scan left out: beside their sources
  // they may be earlier MP3s of this program.
  QString ScanMp3LeftOutText = QStringLiteral("%1 MP3 files left out");
  int ScanMp3LeftOut = 0;  // of the last folder scan
  // "MissingSource": the report when a file to add does not exist; %1 is its path.
  QString MissingSourceText = QStringLiteral("File not found: %1");
  // The sort column of the last header click; -1 while the rows are in the order they were added.
  int ListView1Tag = -1;

  // --- Components only the window itself uses ---
  QList<QAction*> ActionList;  // in design order; DisableActions and EnableActions walk it
  QList<QMenu*> MainMenu;  // "File", "Options", "Help", shown as buttons of ToolBar3
  QMenu* JobsMenu = nullptr;  // "Jobs at once", in the Options menu
  QAction* JobsPerCoreItem = nullptr;
  QActionGroup* JobsGroup = nullptr;
  HelpMenu* Help = nullptr;  // the Help menu's items and handlers
  QToolBar* ToolBar3 = nullptr;     // band 0: the menu tool bar
  QToolBar* MainToolbar = nullptr;  // band 1
  QToolBar* StatusBand = nullptr;   // band 2, holds StatusPanel
  QToolBar* StatisticsBand = nullptr;  // band 3, holds StatisticsPanel
  QLabel* LameVersion = nullptr;
  QWidget* StatusPanel = nullptr;
  QLabel* SpeedLabel = nullptr;
  QLabel* EstimatedTimeLabel = nullptr;
  QLabel* ElapsedTimeLabel = nullptr;
  QLabel* RunSummaryLabel = nullptr;  // after a run: jobs encoded, failed and stopped
  QLabel* ListSummaryLabel = nullptr;  // while no run goes on: the list's jobs and their size
  QWidget* StatisticsPanel = nullptr;
  QProgressBar* CurrentProgressBar = nullptr;
  QWidget* Splitter = nullptr;  // between the two bars
  QProgressBar* ProgressBar = nullptr;
  QSplitter* ClientSplitter = nullptr;  // DirPanel | DirSplitter | ListView1
  QWidget* DirPanel = nullptr;
  QWidget* Panel2 = nullptr;  // the panel's header
  QLabel* DirSelectLogo = nullptr;
  QTreeView* DirectoryTreeView = nullptr;
  QWidget* DirSplitter = nullptr;
  QTimer* Timer = nullptr;
  TProperties* Properties = nullptr;

  // --- Job list ---
  // Selected rows, from the top of the list down.
  QList<int> SelectedRows() const;
  void AddFilesExecute();
  // Files become rows as the open dialog adds them, in the given order; folders are scanned as
  // the directory panel scans them. Used by the command line and by drops.
  void AddSources(const QStringList& paths);
  // The command line's sources, as AddSources adds them, with this start's choices applied to the
  // rows they add: the encoder options, the root of a folder's rows, and -o/--pattern naming.
  void AddCommandLineSources();
  void AddFolderExecute();
  // A dropped list of paths; refused (false) during a run, like Add files.
  bool ListView1DragDrop(const QStringList& paths);
  void DeleteItemActionExecute();
  void ListView1ColumnClick(int column);
  void DeleteSourceActionExecute();

  // --- Runs ---
  void EncodeActionExecute();
  void AutoEncodeFromEnvironment();
  void StopEncodingExecute();
  void DisableActions();
  void EnableActions();
  void TimerTimer();

  // The run: its jobs, byte counts and thread. Owned by the window.
  EncodeRun* Run = nullptr;
  // What the window keeps of the run it shows.
  ShownRun shownRun_;
  // Jobs a run encodes at once (0: one per core): the stored "Jobs", changed by the Jobs menu.
  int JobsAtOnce = 0;

  // RunDisplay: the run's displays, on the main thread while the encoder thread waits.
  void ShowRunStart(bool manyFiles) override;
  void ShowProgress(const RunProgress& progress) override;
  void ShowRunEnd() override;
  void ShowAlbumsBeingWritten() override;

  // --- Encoder options: the dialog, applied to the selected rows ---
  void EncoderOptionsExecute();
  void PopupMenuPopup(const QPoint& position);
  void ShowEncoderOptions();

  // --- Directory panel ---
  void ToggleDirPanelExecute();
  // Enter (character 13) scans the selected folder; other characters do nothing here.
  void DirectoryTreeViewKeyPress(QChar key);
  void DirSelectLogoDblClick();
  // True while a folder scan runs (it handles events meanwhile; a second scan is refused).
  bool ScanGoingOn() const { return scanGoingOn_; }
  // Adds the sound files below a folder that are not listed yet, as Enter in the tree does.
  void ScanFolderIntoList(const QString& folder);

  // Rebuilds the menu tool bar's buttons from the menus (after their titles changed).
  void RebuildMenuToolBar();

  // The application-wide handler of exceptions that escape an event handler.
  void ApplicationEventsException(const std::exception& e);

  void FormCreate();
  void FormShow();
  void FormResize();
  void FormDestroy();
  void ApplyLanguageFile();
  bool ListView1KeyDown(int key, Qt::KeyboardModifiers modifiers);

  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreateStatusBands();
  void CreateClient();
  void CreateDirPanel();
  void CreateOptionsDialog();
  QString DialogFolderOfRow(int row, const DialogChoices& shown) const;
  void CreateJobsMenu();
  // Checks the Jobs menu's item of JobsAtOnce.
  void ShowJobsAtOnce();
  void ShowCoreCountInJobsMenu();
  void ScanSelectedDirectory();
  // The exact path of a path a Qt file class handed in (the folder tree, the file dialogs); empty,
  // after telling the user why, when its misread names fit no name or several on disk.
  QString ExactPathOfQt(const QString& qtPath);
  void ConnectHandlers();
  void CreateMenuKeys();
  void ConnectDesktopHandlers();
  void ShowRunEndNotice(const RunCounts& counts);
  void ScheduleListSummary();
  void ShowListSummary();

  // Runs a handler; an exception it raises goes to ApplicationEventsException.
  template <typename F>
  void Guarded(F&& handler);


  // LayoutSink: the stored layout at start-up.
  void setColumnWidth(int column, int width) override;
  void setWindowWidth(int width) override;
  void setWindowHeight(int height) override;
  void setDirectory(const QString& path) override;
  void expandSelectedDirectory() override;
  void setDirPanelWidth(int width) override;
  // Moves the window so that it lies on its screen's available area.
  void KeepOnScreen();

  JobListModel* jobList_ = nullptr;
  QAction* StatusPanelItem = nullptr;      // StatusPanel's place in its band
  QAction* StatisticsPanelItem = nullptr;  // StatisticsPanel's place in its band
  DirectoryPanel* directoryPanel_ = nullptr;
  PathColumnsFill* columnsFill_ = nullptr;  // owned by ListView1; knows each column's own width
  int dirPanelWidth_ = 233;
  bool scanGoingOn_ = false;
  bool listSummaryPending_ = false;
  bool shown_ = false;
  bool destroying_ = false;
  CommandLine commandLine_;
  CommandLineRunOutput* runOutput_ = nullptr;
  std::optional<int> jobsToStore_;  // the stored Jobs count while --jobs sets this start's
  // The Options menu's stored check items and their values.
  std::unique_ptr<OptionChecks> optionChecks_;
};

template <typename F>
void TVelmoMain::Guarded(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ApplicationEventsException(e);
  } catch (...) {
    ApplicationEventsException(Exception(QStringLiteral("Unknown exception")));
  }
}

}  // namespace velmo
