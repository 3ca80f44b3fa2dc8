/*
 * Gives tests direct access to a TVelmoMain: its constructor binds reference members to the
 * window's own state and widgets, and a few methods forward to the window's handlers. Nothing is
 * copied, so reading a member shows the window's present value and assigning to it changes the
 * window itself. The window has to outlive the probe and whatever is reached through it.
 */
#pragma once
// What tests reach of the main window beyond its public parts: its own state, the components only
// the window uses, and the handlers a test runs directly. Made for one statement at a time:
// WindowProbe(*window).SpeedText.

#include "velmo/app/mainwindow/Main.h"

namespace velmo::test {

// Reference members cannot be left unbound, so a new one needs both its declaration and an entry
// in the constructor's list, or the struct no longer compiles.
struct WindowProbe {
  // The parameter hides the member of the same name, so each initializer reads from the argument
  // and does not depend on the member already being set.
  explicit WindowProbe(TVelmoMain& window)
      : window(window),
        WmaSupported(window.WmaSupported),
        ProgramVersion(window.ProgramVersion),
        SettingsTemplate(window.SettingsTemplate),
        DeleteSourceFlag(window.DeleteSourceFlag),
        LanguageCode(window.LanguageCode),
        SpeedText(window.SpeedText),
        EstimatedText(window.EstimatedText),
        ElapsedText(window.ElapsedText),
        ScanningText(window.ScanningText),
        Texts(window.Texts),
        JobListSummaryText(window.JobListSummaryText),
        ListView1Tag(window.ListView1Tag),
        ActionList(window.ActionList),
        MainMenu(window.MainMenu),
        JobsMenu(window.JobsMenu),
        JobsGroup(window.JobsGroup),
        Help(window.Help),
        ToolBar3(window.ToolBar3),
        MainToolbar(window.MainToolbar),
        StatusBand(window.StatusBand),
        StatisticsBand(window.StatisticsBand),
        LameVersion(window.LameVersion),
        StatusPanel(window.StatusPanel),
        SpeedLabel(window.SpeedLabel),
        EstimatedTimeLabel(window.EstimatedTimeLabel),
        ElapsedTimeLabel(window.ElapsedTimeLabel),
        RunSummaryLabel(window.RunSummaryLabel),
        ListSummaryLabel(window.ListSummaryLabel),
        StatisticsPanel(window.StatisticsPanel),
        CurrentProgressBar(window.CurrentProgressBar),
        Splitter(window.Splitter),
        ProgressBar(window.ProgressBar),
        DirPanel(window.DirPanel),
        Panel2(window.Panel2),
        DirSelectLogo(window.DirSelectLogo),
        DirectoryTreeView(window.DirectoryTreeView),
        DirSplitter(window.DirSplitter),
        Timer(window.Timer),
        Properties(window.Properties),
        Run(window.Run),
        RunStartTime(window.shownRun_.RunStartTime),
        JobsAtOnce(window.JobsAtOnce) {}
  // Casts constness away so that a const window can be looked at through the same references. A
  // window that was itself declared const may only be read this way, since writing to it is
  // undefined behaviour.
  explicit WindowProbe(const TVelmoMain& window) : WindowProbe(const_cast<TVelmoMain&>(window)) {}

  // These call the handler directly, not through an action, so a disabled action does not hold the
  // call back.
  void EncodeActionExecute() { window.EncodeActionExecute(); }
  void StopEncodingExecute() { window.StopEncodingExecute(); }
  void TimerTimer() { window.TimerTimer(); }
  void DirectoryTreeViewKeyPress(QChar key) { window.DirectoryTreeViewKeyPress(key); }
  bool ScanGoingOn() const { return window.ScanGoingOn(); }
  QList<int> SelectedRows() const { return window.SelectedRows(); }
  void RebuildMenuToolBar() { window.RebuildMenuToolBar(); }

  TVelmoMain& window;
  bool& WmaSupported;
  QString& ProgramVersion;
  EncoderSettings& SettingsTemplate;
  bool& DeleteSourceFlag;
  QString& LanguageCode;
  QString& SpeedText;
  QString& EstimatedText;
  QString& ElapsedText;
  QString& ScanningText;
  DesktopTexts& Texts;
  QString& JobListSummaryText;
  int& ListView1Tag;
  QList<QAction*>& ActionList;
  QList<QMenu*>& MainMenu;
  // A reference to the pointer, not a copy of it: if the window puts another object in its place,
  // the probe follows.
  QMenu*& JobsMenu;
  QActionGroup*& JobsGroup;
  HelpMenu*& Help;
  QToolBar*& ToolBar3;
  QToolBar*& MainToolbar;
  QToolBar*& StatusBand;
  QToolBar*& StatisticsBand;
  QLabel*& LameVersion;
  QWidget*& StatusPanel;
  QLabel*& SpeedLabel;
  QLabel*& EstimatedTimeLabel;
  QLabel*& ElapsedTimeLabel;
  QLabel*& RunSummaryLabel;
  QLabel*& ListSummaryLabel;
  QWidget*& StatisticsPanel;
  QProgressBar*& CurrentProgressBar;
  QWidget*& Splitter;
  QProgressBar*& ProgressBar;
  QWidget*& DirPanel;
  QWidget*& Panel2;
  QLabel*& DirSelectLogo;
  QTreeView*& DirectoryTreeView;
  QWidget*& DirSplitter;
  QTimer*& Timer;
  TProperties*& Properties;
  EncodeRun*& Run;
  QElapsedTimer& RunStartTime;
  int& JobsAtOnce;
};

}  // namespace velmo::test
