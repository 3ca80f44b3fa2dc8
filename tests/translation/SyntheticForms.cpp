/*
 * Builds an options dialog and a main window out of plain Qt widgets and actions with English
 * captions, as something to apply a language to. Object names tie the parts together: the
 * constructors set them, and FindComponent looks them up. Targets passes on the two forms along
 * with receivers for texts that belong to no widget, and ColumnCaptions reads the table's header
 * back. The constructors connect no signals themselves, so the forms show captions but do no work.
 */
#include "tests/translation/SyntheticForms.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmo::test {
namespace {

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// The owner deletes the action. With an empty hint, Qt's toolTip() falls back to the caption, so
// CopyTagsAction reports "Copy tags" and not an empty text.
QAction* Action(QObject* owner, const char* name, const char* caption, const char* hint) {
  QAction* action = Named(new QAction(QString::fromUtf8(caption), owner), name);
  action->setToolTip(QString::fromUtf8(hint));
  return action;
}

}  // namespace

// Many widgets get a parent but no layout, which is enough for finding them and reading their
// captions. The parent also deletes them.
SyntheticOptionsDialog::SyntheticOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Properties"));
  setWindowTitle(QStringLiteral("Properties"));
  Label1 = Named(new QLabel(QStringLiteral("Destination directory:"), this), "Label1");
  FolderBrowse = Named(new QToolButton(this), "FolderBrowse");
  FolderBrowse->setText(QStringLiteral("..."));
  KeepTreeCheckBox = Named(new QCheckBox(QStringLiteral("Keep folder structure"), this), "KeepTreeCheckBox");
  NamePatternLabel = Named(new QLabel(QStringLiteral("File names"), this), "NamePatternLabel");
  NamePatternHint = Named(new QLabel(QStringLiteral("A pattern replaces the folder structure"), this), "NamePatternHint");
  SafeNamesCheckBox = Named(new QCheckBox(QStringLiteral("Safe names"), this), "SafeNamesCheckBox");
  CoversGroup = Named(new QGroupBox(QStringLiteral("Covers"), this), "CoversGroup");
  CoversFromFolder = Named(new QRadioButton(QStringLiteral("Embedded, else the folder's picture"), CoversGroup),
                           "CoversFromFolder");
  CoversEmbeddedOnly = Named(new QRadioButton(QStringLiteral("Embedded only"), CoversGroup), "CoversEmbeddedOnly");
  CoverMaxLabel = Named(new QLabel(QStringLiteral("Largest cover"), CoversGroup), "CoverMaxLabel");
  CopyFilesLabel = Named(new QLabel(QStringLiteral("Also copy"), this), "CopyFilesLabel");
  SkipUpToDateCheckBox =
      Named(new QCheckBox(QStringLiteral("Skip files that are up to date"), this), "SkipUpToDateCheckBox");
  LossySourcesGroup = Named(new QGroupBox(QStringLiteral("Lossy sources"), this), "LossySourcesGroup");
  auto* lossy = new QHBoxLayout(LossySourcesGroup);
  // These buttons have no member and are reached by object name alone. The first entry spells out
  // std::pair so that the type of the list can be deduced; the others follow it.
  for (const auto& [name, caption] : {std::pair{"LossyEncodeButton", "Encode again"},
                                      {"LossyCopyButton", "Copy MP3 files as they are"},
                                      {"LossySkipButton", "Leave out"}})
    lossy->addWidget(Named(new QRadioButton(QString::fromLatin1(caption), LossySourcesGroup), name));
  MirrorCleanCheckBox =
      Named(new QCheckBox(QStringLiteral("Remove MP3 files whose source is gone"), this), "MirrorCleanCheckBox");
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Config"), this), "GroupBox1");
  EncodeType = Named(new QComboBox(GroupBox1), "EncodeType");
  EncodeType->addItems({QStringLiteral("CBR"), QStringLiteral("VBR")});
  MethodsPC = Named(new QTabWidget(GroupBox1), "MethodsPC");
  // Created without a parent, since addTab below takes both pages over and MethodsPC then owns
  // them. The labels and boxes put on them later are found through the tab widget.
  CBRTS = Named(new QWidget, "CBRTS");
  VBRTS = Named(new QWidget, "VBRTS");
  MethodsPC->addTab(CBRTS, QStringLiteral("CBR"));
  MethodsPC->addTab(VBRTS, QStringLiteral("VBR"));
  Label3 = Named(new QLabel(QStringLiteral("Bitrate"), CBRTS), "Label3");
  BitrateValue = Named(new QComboBox(CBRTS), "BitrateValue");
  Label4 = Named(new QLabel(QStringLiteral("Quality"), CBRTS), "Label4");
  QualityValue = Named(new QComboBox(CBRTS), "QualityValue");
  Label6 = Named(new QLabel(QStringLiteral("Min.Bitrate"), VBRTS), "Label6");
  Label7 = Named(new QLabel(QStringLiteral("Max.Bitrate"), VBRTS), "Label7");
  Label5 = Named(new QLabel(QStringLiteral("VBR Quality"), VBRTS), "Label5");
  VBRQMax = Named(new QLabel(QStringLiteral("Better"), VBRTS), "VBRQMax");
  VBRQMin = Named(new QLabel(QStringLiteral("Worse"), VBRTS), "VBRQMin");
  StereoMode = Named(new QGroupBox(QStringLiteral("Mode"), GroupBox1), "StereoMode");
  auto* modes = new QVBoxLayout(StereoMode);
  // These buttons get no object name, so FindComponent cannot reach them by one; they are told
  // apart by their order in the layout: 0 Stereo, 1 Join stereo, 2 Mono.
  for (const char* mode : {"Stereo", "Join stereo", "Mono"})
    modes->addWidget(new QRadioButton(QString::fromLatin1(mode), StereoMode));
  AdjustmentLabel =
      Named(new QLabel(QStringLiteral("Adjustments of the selected files"), this), "AdjustmentLabel");
  Button1 = Named(new QPushButton(QStringLiteral("Ok"), this), "Button1");
  Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
}

// The order matters: the actions come before the menus and toolbars that take their pointers, and
// Help before ToolBar3, which asks it for its menu.
SyntheticMainWindow::SyntheticMainWindow() {
  setObjectName(QStringLiteral("VelmoMain"));
  setWindowTitle(QStringLiteral("CV MP3 Encoder v0.2.11 beta"));
  AddFiles = Action(this, "AddFiles", "Add files...", "Add files");
  EncodeAction = Action(this, "EncodeAction", "Encode", "Encode");
  EncoderOptions = Action(this, "EncoderOptions", "Encoder options...", "Encoder Options");
  // The hint holds \r\n breaks and a space before the second one, so it covers three lines and a
  // comparison has to match these characters exactly.
  DeleteSourceAction = Action(this, "DeleteSourceAction", "Delete source",
                              "Delete source file:\r\nCheck this item if you want the source files "
                              "\r\nto be deleted after the encoding operation");
  DeleteSourceAction->setCheckable(true);
  DeleteItemAction = Action(this, "DeleteItemAction", "Delete item", "Delete item");
  StopEncoding = Action(this, "StopEncoding", "Stop Encoding", "Stop encoding");
  ToggleDirPanel = Action(this, "ToggleDirPanel", "Directory panel", "");
  // Ends in the single character U+2026, whereas AddFiles ends in three dots. Action reads
  // captions as UTF-8, which keeps the character whole.
  AddFolder = Action(this, "AddFolder", "Add folder\u2026", "Add folder");
  Quit = Action(this, "Quit", "Quit", "Quit");
  CopyTagsAction = Action(this, "CopyTagsAction", "Copy tags", "");
  CopyTagsAction->setCheckable(true);
  ReplayGainAction = Action(this, "ReplayGainAction", "ReplayGain", "");
  ReplayGainAction->setCheckable(true);
  SplitLongAction = Action(this, "SplitLongAction", "Split long files", "");
  SplitLongAction->setCheckable(true);
  UseCueSheetsAction = Action(this, "UseCueSheetsAction", "Split images by their CUE sheet", "");
  UseCueSheetsAction->setCheckable(true);

  File1 = Named(new QMenu(QStringLiteral("File"), this), "File1");
  // Menus and toolbar share the same action objects, so a new text on AddFiles shows in File1 and
  // in MainToolbar at once.
  File1->addAction(AddFiles);
  File1->addSeparator();
  File1->addActions({EncodeAction, StopEncoding});
  Options1 = Named(new QMenu(QStringLiteral("Options"), this), "Options1");
  Options1->addActions({EncoderOptions, ToggleDirPanel});
  Options1->addSeparator();
  Options1->addActions({DeleteSourceAction, CopyTagsAction, ReplayGainAction, SplitLongAction, UseCueSheetsAction});
  // The submenu and its item are kept in no member; their object names, JobsMenu and
  // JobsPerCoreItem, are the way to them.
  QMenu* jobs = Named(new QMenu(QStringLiteral("Jobs at once"), this), "JobsMenu");
  Options1->addMenu(jobs);
  jobs->addAction(Action(this, "JobsPerCoreItem", "One per core", ""));
  // The second callback captures the window and reads LanguageCode when it is called, so it sees a
  // code set after construction.
  Help = new HelpMenu(
      *this, [] { return QStringLiteral("0.2.11 beta"); }, [this] { return LanguageCode; });

  ToolBar3 = Named(new QToolBar(this), "ToolBar3");
  // A menu's title is the text of its menuAction, so renaming the menu also renames its button
  // here.
  for (QMenu* menu : {File1, Options1, Help->menu()}) ToolBar3->addAction(menu->menuAction());
  MainToolbar = Named(new QToolBar(this), "MainToolbar");
  MainToolbar->addActions({AddFiles, DeleteItemAction, ToggleDirPanel, EncodeAction, StopEncoding});
  // Has the same caption as DeleteSourceAction but is a widget with a text of its own, so changing
  // one leaves the other as it was.
  DeleteSourceCheckbox = Named(new QCheckBox(QStringLiteral("Delete source"), MainToolbar),
                               "DeleteSourceCheckbox");
  MainToolbar->addWidget(DeleteSourceCheckbox);
  LameVersion = Named(new QLabel(QStringLiteral("Lame:"), MainToolbar), "LameVersion");
  MainToolbar->addWidget(LameVersion);
  addToolBar(ToolBar3);
  // Puts MainToolbar on a second row; it has to stand between the two addToolBar calls.
  addToolBarBreak();
  addToolBar(MainToolbar);

  auto* centre = new QWidget(this);
  auto* row = new QHBoxLayout(centre);
  DirPanel = Named(new QWidget(centre), "DirPanel");
  Panel2 = Named(new QWidget(DirPanel), "Panel2");
  // The caption starts with a space, unlike that of the ToggleDirPanel action.
  DirPanelName = Named(new QLabel(QStringLiteral(" Directory panel"), Panel2), "DirPanelName");
  ListView1 = Named(new QTableView(centre), "ListView1");
  // The view is made the model's parent because setModel does not take ownership. The six columns
  // match the six labels set next.
  JobList = new QStandardItemModel(0, 6, ListView1);
  JobList->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path"),
                                      QStringLiteral("ResultPath"), QStringLiteral("Progress"),
                                      QStringLiteral("Bytes"), QStringLiteral("BPS")});
  ListView1->setModel(JobList);
  row->addWidget(DirPanel);
  row->addWidget(ListView1);
  setCentralWidget(centre);

  // As a child of the window, the dialog is deleted with it and also turns up when the window's
  // children are searched.
  Properties = new SyntheticOptionsDialog(this);
}

// The result holds pointers to this window and its dialog, so it must not be used after the window
// is gone.
LanguageTargets SyntheticMainWindow::Targets() {
  LanguageTargets targets;
  targets.mainWindow = this;
  targets.optionsDialog = Properties;
  targets.languageCode = velmo::TextInto(LanguageCode);
  targets.speedText = velmo::TextInto(SpeedText);
  targets.elapsedText = velmo::TextInto(ElapsedText);
  targets.estimatedText = velmo::TextInto(EstimatedText);
  targets.scanningText = velmo::TextInto(ScanningText);
  // Only counts the calls and leaves ToolBar3 as it is, so a test can check how often a rebuild
  // was asked for.
  targets.rebuildMenuToolBar = [this] { ++menuToolBarRebuilds; };
  return targets;
}

// Reads the model rather than the view, in column order. Right after construction it gives Name,
// Path, ResultPath, Progress, Bytes, BPS.
QStringList SyntheticMainWindow::ColumnCaptions() const {
  QStringList captions;
  for (int c = 0; c < JobList->columnCount(); ++c)
    captions << JobList->headerData(c, Qt::Horizontal).toString();
  return captions;
}

// Case is ignored, so "encodeaction" finds EncodeAction, and the first match wins. findChildren
// goes through all levels but leaves out the object it is called on, so the window itself is never
// a result, while the dialog is found as its child. An unknown name gives nullptr, which the
// caller has to check.
QObject* FindComponent(SyntheticMainWindow& window, const QString& name) {
  for (QObject* form : {static_cast<QObject*>(&window), static_cast<QObject*>(window.Properties)})
    for (QObject* o : form->findChildren<QObject*>())
      if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
  return nullptr;
}

}  // namespace velmo::test
