// The main window's parts as they are laid out at design time: actions, menus, the four tool-bar
// rows (menu buttons, main tool bar, status panel, statistics panel), the client area and the timer.
#include "velmo/app/mainwindow/Main.h"

#include "velmo/app/core/RowSettingsText.h"
#include "velmo/app/help/HelpMenu.h"
#include "velmo/app/joblist/PathColumnsFill.h"
#include "velmo/app/mainwindow/MenuMnemonics.h"
#include "velmo/app/mainwindow/OptionChecks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace velmo {
namespace {

// Builds the main window's actions, menus, tool-bar rows, status and progress panels, client area
// and timer, then connects their signals. The steps depend on each other through member pointers:
// menus and tool bars take the actions already made, the menu buttons are built from the finished
// menus, and the handlers are connected last, once the list, timer and splitter exist. An action
// is the meeting point of its menu item, tool button and shortcut, so one connection to its
// triggered signal serves all of them. Enabling or checking the action updates every place that
// shows it.
const QString kDisabledable = QStringLiteral("Disabledable");

// Optional parts are passed as empty values and skipped here. SP_CustomBase is the start of the
// range for style-defined pixmaps, not a standard icon, so as the default it can mean "no icon".
QAction* MakeAction(QObject* owner, const QString& name, const QString& caption, const QString& hint,
                    const QString& category, const QKeySequence& shortcut,
                    QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  // Without a hint the property stays unset and Qt derives the tool tip from the caption:
  // ToggleDirPanel, made with an empty hint, still shows "Directory panel".
  if (!hint.isEmpty()) action->setToolTip(hint);
  if (!category.isEmpty()) action->setProperty("category", category);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (icon != QStyle::SP_CustomBase) action->setIcon(QApplication::style()->standardIcon(icon));
  return action;
}

QToolBar* MakeBand(const QString& name, const QString& title) {
  auto* band = new QToolBar(title);
  band->setObjectName(name);
  // A band can be neither dragged nor torn off, so the rows keep the order in which they are
  // added.
  band->setMovable(false);
  band->setFloatable(false);
  return band;
}

QLabel* MakeStatusLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // The fixed width keeps the labels beside this one in place while its text changes during a run.
  label->setFixedWidth(200);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

}  // namespace

void TVelmoMain::CreateActions() {
  AddFiles = MakeAction(this, "AddFiles", "Add files...", "Add files", kDisabledable,
                        QKeySequence(Qt::CTRL | Qt::Key_O), QStyle::SP_DialogOpenButton);
  EncodeAction = MakeAction(this, "EncodeAction", "Encode", "Encode", kDisabledable,
                            QKeySequence(Qt::CTRL | Qt::Key_E), QStyle::SP_MediaPlay);
  EncoderOptions = MakeAction(this, "EncoderOptions", "Encoder options...", "Encoder Options",
                              kDisabledable, {});
  DeleteSourceAction = MakeAction(
      this, "DeleteSourceAction", "Delete source",
      "Delete source file:\r\nCheck this item if you want the source files \r\nto be deleted after "
      "the encoding operation",
      kDisabledable, QKeySequence(Qt::CTRL | Qt::Key_D));
  DeleteSourceAction->setCheckable(true);
  // The check items must exist before Item() is asked for them below. Their triggered handlers
  // hold a pointer to the OptionChecks object, so it is kept on the heap, where its address stays
  // the same.
  optionChecks_ = std::make_unique<OptionChecks>(this, kDisabledable);
  // Item() returns nullptr for a setting that has no entry in kOptionChecks. CopyTags and
  // ReplayGain both have one, so these two pointers are set.
  CopyTagsAction = optionChecks_->Item(settings::CopyTags);
  ReplayGainAction = optionChecks_->Item(settings::ReplayGain);
  DeleteItemAction = MakeAction(this, "DeleteItemAction", "Delete item", "Delete item", kDisabledable,
                                QKeySequence(Qt::Key_Delete), QStyle::SP_TrashIcon);
  StopEncoding = MakeAction(this, "StopEncoding", "Stop Encoding", "Stop encoding", {}, {},
                            QStyle::SP_MediaStop);
  // There is nothing to stop until a run starts. This action also carries no category, unlike the
  // actions marked kDisabledable.
  StopEncoding->setEnabled(false);
  ToggleDirPanel = MakeAction(this, "ToggleDirPanel", "Directory panel", {}, {},
                              QKeySequence(Qt::Key_F4), QStyle::SP_DirIcon);
  ToggleDirPanel->setCheckable(true);
  // Checking by code sends toggled, not triggered. The handler is connected to triggered, so
  // setting the start state does not run ToggleDirPanelExecute.
  ToggleDirPanel->setChecked(true);

  AddFolder = MakeAction(this, "AddFolder", QStringLiteral("Add folder\u2026"), "Add folder", kDisabledable,
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), QStyle::SP_DirOpenIcon);
  Quit = MakeAction(this, "Quit", "Quit", "Quit", {}, QKeySequence(Qt::CTRL | Qt::Key_Q));
  Quit->setMenuRole(QAction::QuitRole);

  ActionList = {AddFiles, EncodeAction, EncoderOptions, DeleteSourceAction, DeleteItemAction,
                StopEncoding, ToggleDirPanel, AddFolder, Quit};
  // The option items come last and have to be in the list before addActions, which registers the
  // whole list with the window.
  ActionList += optionChecks_->Items();
  // The menus are shown only as tool-bar buttons, so the shortcuts live on the window itself.
  addActions(ActionList);
}

// Needs the members set by CreateActions, optionChecks_ included. The menus are children of the
// window, which deletes them.
void TVelmoMain::CreateMenus() {
  File1 = new QMenu(QStringLiteral("File"), this);
  File1->setObjectName(QStringLiteral("File1"));
  File1->addAction(AddFiles);
  File1->addAction(AddFolder);
  File1->addSeparator();
  File1->addAction(EncodeAction);
  File1->addAction(StopEncoding);
  File1->addSeparator();
  File1->addAction(Quit);

  Options1 = new QMenu(QStringLiteral("Options"), this);
  Options1->setObjectName(QStringLiteral("Options1"));
  Options1->addAction(EncoderOptions);
  Options1->addAction(ToggleDirPanel);
  Options1->addSeparator();
  Options1->addAction(DeleteSourceAction);
  Options1->addActions(optionChecks_->Items());
  // This call has to come before JobsMenu is used, both as a submenu on the next line and in the
  // mnemonics loop at the end.
  CreateJobsMenu();
  Options1->addMenu(JobsMenu);

  // The version and language code are passed as functions, so the help menu can read the value
  // current at the time of the call. LanguageCode can still change when a language file is
  // applied.
  Help = new HelpMenu(*this, [this] { return ProgramVersion; }, [this] { return LanguageCode; });
  Help1 = Help->menu();

  // MainMenu decides which menus get a button in ToolBar3. JobsMenu is a submenu of Options1 and
  // stays out of it, but its items need Alt keys as well, so the loop below names it separately.
  MainMenu = {File1, Options1, Help1};
  for (QMenu* menu : {File1, Options1, Help1, JobsMenu}) GiveMenuMnemonics(*menu);
}

// Runs once while the window is built and again as a callback of the language step, so it starts
// from an empty bar. Clearing removes the old buttons but not the menu actions, which belong to
// their menus. The button settings are lost with the buttons and are therefore made anew for each
// one.
void TVelmoMain::RebuildMenuToolBar() {
  ToolBar3->clear();
  for (QMenu* menu : MainMenu) {
    // A tool button takes its caption from the action's icon text, while the menu title is the
    // action's text. Setting only the icon text lets the two differ.
    QAction* item = menu->menuAction();
    // The button's caption underlines its Alt key; the menu's own title stays as it is.
    item->setIconText(MenuMnemonicText(menu->title()));
    ToolBar3->addAction(item);
    auto* button = qobject_cast<QToolButton*>(ToolBar3->widgetForAction(item));
    // widgetForAction returns a plain QWidget pointer. If it is not a tool button, the action
    // stays on the bar without the settings below.
    if (!button) continue;
    // InstantPopup opens the menu as soon as the button is pressed. The button has no action of
    // its own to run, so there is nothing to wait for.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumSize(53, 24);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  }
}

// Needs the actions and menus to be complete, since the first band is filled from MainMenu and the
// second from the action members.
void TVelmoMain::CreateToolBars() {
  setContextMenuPolicy(Qt::NoContextMenu);  // no show/hide menu for the bands

  ToolBar3 = MakeBand(QStringLiteral("ToolBar3"), QStringLiteral("Menu"));
  // ToolBar3 must already be assigned, because the rebuild clears and fills that member.
  RebuildMenuToolBar();
  addToolBar(Qt::TopToolBarArea, ToolBar3);
  // The break makes the next band start a row of its own instead of sharing this one.
  addToolBarBreak();

  MainToolbar = MakeBand(QStringLiteral("MainToolbar"), QStringLiteral("Tools"));
  MainToolbar->setIconSize(QSize(32, 32));
  MainToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  MainToolbar->addAction(AddFiles);
  MainToolbar->addAction(AddFolder);
  MainToolbar->addAction(DeleteItemAction);
  MainToolbar->addAction(ToggleDirPanel);
  MainToolbar->addSeparator();
  MainToolbar->addAction(EncodeAction);
  MainToolbar->addAction(StopEncoding);
  MainToolbar->addSeparator();

  // The menu item's Alt key is the menu's own: the check box shows the caption without it.
  DeleteSourceCheckbox = new QCheckBox(WithoutMnemonic(DeleteSourceAction->text()), MainToolbar);
  DeleteSourceCheckbox->setObjectName(QStringLiteral("DeleteSourceCheckbox"));
  DeleteSourceCheckbox->setToolTip(DeleteSourceAction->toolTip());
  MainToolbar->addWidget(DeleteSourceCheckbox);
  // The check box shows the action: its click runs the action, the action's state drives it. Its
  // texts follow only a change of the action's texts, so a caption or hint of its own (from the
  // language file) survives the enabling and disabling of every run, and the menu item getting its
  // Alt key.
  connect(DeleteSourceCheckbox, &QCheckBox::clicked, DeleteSourceAction, &QAction::trigger);
  // A check box sends clicked for a user's click but not for setChecked, so copying the action's
  // state into the box cannot trigger the action again. The captured text and hint are the values
  // last taken from the action, and mutable lets them carry over from one call to the next.
  connect(DeleteSourceAction, &QAction::changed, DeleteSourceCheckbox,
          [this, text = DeleteSourceCheckbox->text(), hint = DeleteSourceAction->toolTip()]() mutable {
            DeleteSourceCheckbox->setChecked(DeleteSourceAction->isChecked());
            DeleteSourceCheckbox->setEnabled(DeleteSourceAction->isEnabled());
            // Compared without the Alt key. In the Options menu E and D go to the two items above,
            // so "Delete source" becomes "Delete &source". Stripped, that equals the remembered
            // text, and the box keeps its caption.
            if (WithoutMnemonic(DeleteSourceAction->text()) != text) {
              text = WithoutMnemonic(DeleteSourceAction->text());
              DeleteSourceCheckbox->setText(text);
            }
            if (DeleteSourceAction->toolTip() != hint) {
              hint = DeleteSourceAction->toolTip();
              DeleteSourceCheckbox->setToolTip(hint);
            }
          });
  connect(DeleteSourceAction, &QAction::toggled, DeleteSourceCheckbox, &QCheckBox::setChecked);

  LameVersion = new QLabel(QStringLiteral("Lame:"), MainToolbar);
  LameVersion->setObjectName(QStringLiteral("LameVersion"));
  LameVersion->setFixedWidth(192);
  LameVersion->setAlignment(Qt::AlignCenter);
  MainToolbar->addWidget(LameVersion);
  addToolBar(Qt::TopToolBarArea, MainToolbar);
  addToolBarBreak();
}

// Builds the last two rows, both hidden at first, and the timer. Each row is one expanding panel
// inside a band, so its layout fills the width of the window.
void TVelmoMain::CreateStatusBands() {
  StatusBand = MakeBand(QStringLiteral("StatusBand"), QStringLiteral("Status"));
  StatusPanel = new QWidget(StatusBand);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* statusLayout = new QHBoxLayout(StatusPanel);
  statusLayout->setContentsMargins(2, 0, 2, 0);
  SpeedLabel = MakeStatusLabel(QStringLiteral("SpeedLabel"), StatusPanel);
  EstimatedTimeLabel = MakeStatusLabel(QStringLiteral("EstimatedTimeLabel"), StatusPanel);
  ElapsedTimeLabel = MakeStatusLabel(QStringLiteral("ElapsedTimeLabel"), StatusPanel);
  statusLayout->addWidget(SpeedLabel);
  statusLayout->addWidget(EstimatedTimeLabel);
  statusLayout->addWidget(ElapsedTimeLabel);
  RunSummaryLabel = new QLabel(StatusPanel);
  RunSummaryLabel->setObjectName(QStringLiteral("RunSummaryLabel"));
  // However long the summary, the window keeps its width: the label takes the room there is, up
  // to its whole text, before the list's job count beside it gets any.
  RunSummaryLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A label's own minimum is normally the width of its text, which would push the window wider. An
  // explicit minimum of 1 replaces that and lets the layout cut the label down.
  RunSummaryLabel->setMinimumWidth(1);
  ListSummaryLabel = new QLabel(StatusPanel);
  ListSummaryLabel->setObjectName(QStringLiteral("ListSummaryLabel"));
  // Ignored drops the label's size hint, so the length of its text asks for no room. With the
  // stretch of 1 given below it gets whatever the other labels leave over.
  ListSummaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLayout->addWidget(RunSummaryLabel);
  statusLayout->addWidget(ListSummaryLabel, 1);
  // Inside a tool bar a widget is shown or hidden through the action that addWidget returns, so
  // that action is kept beside the panel pointer.
  StatusPanelItem = StatusBand->addWidget(StatusPanel);
  addToolBar(Qt::TopToolBarArea, StatusBand);
  addToolBarBreak();
  StatusBand->hide();

  StatisticsBand = MakeBand(QStringLiteral("StatisticsBand"), QStringLiteral("Statistics"));
  StatisticsPanel = new QWidget(StatisticsBand);
  StatisticsPanel->setObjectName(QStringLiteral("StatisticsPanel"));
  StatisticsPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* statisticsLayout = new QHBoxLayout(StatisticsPanel);
  statisticsLayout->setContentsMargins(2, 0, 2, 0);
  auto* bars = new QSplitter(Qt::Horizontal, StatisticsPanel);
  bars->setObjectName(QStringLiteral("StatisticsSplitter"));
  bars->setChildrenCollapsible(false);
  CurrentProgressBar = new QProgressBar(bars);
  CurrentProgressBar->setObjectName(QStringLiteral("CurrentProgressBar"));
  ProgressBar = new QProgressBar(bars);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  for (QProgressBar* bar : {CurrentProgressBar, ProgressBar}) {
    // A range of 0 to 1 with value 0 draws an empty bar. A range of 0 to 0 would make Qt show the
    // moving busy indicator instead.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
  }
  bars->addWidget(CurrentProgressBar);
  bars->addWidget(ProgressBar);
  // When the window grows, the extra width goes to the first bar and the second keeps its size.
  bars->setStretchFactor(0, 1);
  bars->setStretchFactor(1, 0);
  // The splitter scales these numbers to the width it really has: 400 and 347 give the first bar
  // about 54 percent.
  bars->setSizes({400, 347});
  // Handle 1 lies between the first and second widget, and handle 0 is never visible. Both bars
  // must be in the splitter before it is fetched.
  Splitter = bars->handle(1);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  statisticsLayout->addWidget(bars);
  StatisticsPanelItem = StatisticsBand->addWidget(StatisticsPanel);
  addToolBar(Qt::TopToolBarArea, StatisticsBand);
  StatisticsBand->hide();

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // The interval is in milliseconds, so a running timer fires twice a second. It is only set up
  // here, not started.
  Timer->setInterval(500);
}

// Needs jobList_ and dirPanelWidth_ to be set beforehand. The order in which widgets are added
// matters: the directory panel becomes index 0 and the list index 1, and the stretch factors,
// sizes and handle below rely on that.
void TVelmoMain::CreateClient() {
  ClientSplitter = new QSplitter(Qt::Horizontal, this);
  ClientSplitter->setObjectName(QStringLiteral("ClientSplitter"));
  ClientSplitter->setChildrenCollapsible(false);
  ClientSplitter->setHandleWidth(8);

  // Has to run before the next line, which puts the DirPanel it makes into the splitter.
  CreateDirPanel();
  ClientSplitter->addWidget(DirPanel);

  ListView1 = new QTableView(ClientSplitter);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  // The header has columns only once a model is set, so this must come before the column widths,
  // which would otherwise have no effect.
  ListView1->setModel(jobList_);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setShowGrid(true);
  ListView1->setWordWrap(false);
  // A long path keeps both its start and its file name in view.
  ListView1->setTextElideMode(Qt::ElideMiddle);
  // With this policy a right click arrives as customContextMenuRequested, which ConnectHandlers
  // leads to the options dialog.
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView1->verticalHeader()->hide();
  // The row height follows the font: a font 16 pixels high gives rows of 22.
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);
  QHeaderView* header = ListView1->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < JobColumnCount; ++column)
    ListView1->setColumnWidth(column, column == NameColumn ? 88 : 83);
  // The Settings column is as wide as its widest text, with the margins a cell keeps around it.
  const int cellMargins = 2 * (ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListView1) + 1);
  // With a focus margin of 2 the cell margins are 2 * (2 + 1) = 6. A widest text of 100 pixels
  // then gives a column of 106, while one of 60 gives 66 and is raised to the common width of 83.
  ListView1->setColumnWidth(SettingsColumn, std::max(83, ListView1->fontMetrics().horizontalAdvance(WidestRowSettingsText()) +
                                                             cellMargins));
  // The columns reach the list's right edge: the spare width goes to the two path columns.
  columnsFill_ = new PathColumnsFill(*ListView1, {PathColumn, ResultPathColumn});
  // The selection stays visible while the list does not have the focus.
  QPalette palette = ListView1->palette();
  // The active colours are copied to the inactive group, text as well as background, so that
  // selected rows stay readable as a pair.
  palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Highlight));
  palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   palette.brush(QPalette::Active, QPalette::HighlightedText));
  ListView1->setPalette(palette);
  // The window's eventFilter sees the list's events before the list does.
  ListView1->installEventFilter(this);
  ClientSplitter->addWidget(ListView1);

  // On resizing, the directory panel keeps its width and the list takes the difference.
  ClientSplitter->setStretchFactor(0, 0);
  ClientSplitter->setStretchFactor(1, 1);
  // The two sizes add up to 793: a panel width of 200 leaves 593 for the list. The splitter scales
  // them if its real width differs.
  ClientSplitter->setSizes({dirPanelWidth_, 793 - dirPanelWidth_});
  DirSplitter = ClientSplitter->handle(1);
  DirSplitter->setObjectName(QStringLiteral("DirSplitter"));
  setCentralWidget(ClientSplitter);
}

// Must run after all the other steps, since connecting needs existing objects. The actions are
// connected through triggered, not toggled, so code that only calls setChecked does not run a
// handler.
void TVelmoMain::ConnectHandlers() {
  connect(AddFiles, &QAction::triggered, this, [this] { Guarded([this] { AddFilesExecute(); }); });
  connect(EncodeAction, &QAction::triggered, this, [this] { Guarded([this] { EncodeActionExecute(); }); });
  connect(EncoderOptions, &QAction::triggered, this,
          [this] { Guarded([this] { EncoderOptionsExecute(); }); });
  connect(DeleteSourceAction, &QAction::triggered, this, [this] { DeleteSourceActionExecute(); });
  connect(DeleteItemAction, &QAction::triggered, this,
          [this] { Guarded([this] { DeleteItemActionExecute(); }); });
  connect(StopEncoding, &QAction::triggered, this, [this] { StopEncodingExecute(); });
  connect(ToggleDirPanel, &QAction::triggered, this, [this] { Guarded([this] { ToggleDirPanelExecute(); }); });
  // These two signals have the same parameter types, so one loop can hold both. modelReset has a
  // different signature and is connected on its own below.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(jobList_, signal, this, [this] { ScheduleListSummary(); });
  connect(jobList_, &QAbstractItemModel::modelReset, this, [this] { ScheduleListSummary(); });
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { Guarded([&] { ListView1ColumnClick(column); }); });
  connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    // For a scroll area such as the table, the point is relative to the viewport, not to the whole
    // widget. Mapping it from the list itself would be off by the height of the header.
    Guarded([&] { PopupMenuPopup(ListView1->viewport()->mapToGlobal(point)); });
  });
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  connect(ClientSplitter, &QSplitter::splitterMoved, this, [this] {
    // The width is remembered only while the panel is shown, so the value kept is one that the
    // user could see.
    if (DirPanel->isVisible()) dirPanelWidth_ = DirPanel->width();
  });
}

}  // namespace velmo
