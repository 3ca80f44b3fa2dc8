/*
 * Runs the options dialog: it builds its controls in code, refills them from the settings store
 * each time it is shown, and on OK writes the choices into the caller's settings record and then
 * into the store. Click, key and close handlers don't close the window themselves; they set
 * modalResult_, and endWithModalResult then turns that into done(). Key presses reach the form
 * through an event filter before the focused control gets them. A failure of the store doesn't
 * stop a showing or an OK, but is queued and reported once the handler has returned.
 */
#include "velmo/options/PropertiesPopup.h"

#include "velmo/diagnostics/Prompts.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/options/TabSheet.h"
#include "velmo/run/DestinationPath.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmo {
namespace {

constexpr char kCaptionFormat[] = "Properties: %s";
constexpr double kAlphaBlend = 240.0 / 255.0;

// Returns the object it was given with its own type, so creating a control, naming it and
// assigning it to its member fit in one statement.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// One entry per BitrateTable element in table order, so a list position is also a position in the
// table. Choices() and the store pass these positions around, not kbit/s.
QStringList BitrateItems() {
  QStringList items;
  for (const uint32_t kbps : BitrateTable) items << QStringLiteral("%1Kbps").arg(kbps);
  return items;
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both have to count.
bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Selects a stored list position; one outside the list (a hand-edited value) leaves the list as it is.
void SelectIfInList(QComboBox* list, const std::optional<int>& index) {
  // Without the range check Qt would clear the selection for such an index, and Choices() would
  // then return -1.
  if (index && *index >= 0 && *index < list->count()) list->setCurrentIndex(*index);
}

// A choice left at its default is written only over a value already stored, so a key that never
// had it keeps reading as before.
void WriteUnlessLeftAlone(const StoredSetting& setting, quint32 value, quint32 byDefault) {
  // Clearing a box stored as 1 writes 0, because a value is there; leaving a box clear that was
  // never stored writes nothing.
  if (value != byDefault || DwordStored(setting)) WriteSetting(setting, value);
}
// A text's default is empty.
void WriteUnlessLeftAlone(const StoredSetting& setting, const QString& text) {
  // Emptying a field whose text is stored has to write the empty text, or the old one would come
  // back at the next showing.
  if (!text.isEmpty() || ReadTextSetting(setting)) WriteTextSetting(setting, text);
}

// The folder of a destination path with exactly one trailing separator ("/" when it has no folder).
QString FolderWithSeparator(const QString& path) {
  // "/music/a/b.mp3" gives "/music/a/", "a//b.mp3" gives "a/", and both "/b.mp3" and "b.mp3" give
  // "/". The position is -1 when there is no separator, so adding 1 takes an empty folder.
  QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder + QLatin1Char('/');
}

// One file gives "Properties: " and its caption, three give "Properties: 3 files".
QString SelectionCaption(const SelectionSummary& selection) {
  const QString what = selection.count == 1 ? selection.firstCaption
                                            : QString::number(selection.count) + QStringLiteral(" files");
  // QString::asprintf reads a %s argument as UTF-8, hence the conversion. The caption is an
  // argument and not the format, so a percent sign in it comes out as it stands.
  return QString::asprintf(kCaptionFormat, what.toUtf8().constData());
}

}  // namespace

// settingsTemplate is kept as a pointer and written on each accepted OK, so it must not be null
// and must outlive the dialog.
TProperties::TProperties(QWidget* parent, EncoderSettings* settingsTemplate,
                         SelectionProvider selection)
    : QDialog(parent),
      SettingsTemplate(settingsTemplate),
      UnknownPlaceholderText(kUnknownPlaceholderText),
      selection_(std::move(selection)) {
  setObjectName(QStringLiteral("Properties"));
  setWindowTitle(QStringLiteral("Properties"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowOpacity(kAlphaBlend);
  buildControls();
  // The list's signal is connected only after its first index was set, so the page of the other
  // encode type has to be hidden by this direct call.
  EncodeTypeChange();
  // Comes after buildControls because the filter goes only to children that exist by now.
  previewKeysOfChildren();
}

// Controls get their starting values first, then come layouts and tab order, and the signals are
// connected last, so that no handler runs on a half-built form.
void TProperties::buildControls() {
  Label1 = Named(new QLabel(QStringLiteral("Destination directory:"), this), "Label1");
  DestinationDirectory = Named(new QLineEdit(this), "DestinationDirectory");
  FolderBrowse = Named(new QToolButton(this), "FolderBrowse");
  FolderBrowse->setText(QStringLiteral("..."));
  FolderBrowse->setAutoRaise(true);
  KeepTreeCheckBox = Named(new QCheckBox(QStringLiteral("Keep folder structure"), this), "KeepTreeCheckBox");
  NamePatternLabel = Named(new QLabel(QStringLiteral("File names"), this), "NamePatternLabel");
  NamePatternEdit = Named(new QLineEdit(this), "NamePatternEdit");
  NamePatternEdit->setPlaceholderText(QStringLiteral("<artist>/<album>/<track> <title>"));
  // Wide enough for a typical pattern at any font.
  NamePatternEdit->setMinimumWidth(
      NamePatternEdit->fontMetrics().horizontalAdvance(QStringLiteral("<albumartist>/<album> (<year>)/<track> - <title>")));
  NamePatternLabel->setBuddy(NamePatternEdit);
  NamePatternHint = Named(new QLabel(QStringLiteral("A pattern replaces the folder structure (<folder> keeps it). "
                                                    "Placeholders: ") + PlaceholderList(),
                                     this),
                          "NamePatternHint");
  // The placeholders are written in angle brackets; with automatic format detection the label
  // could take them for markup and not show them.
  NamePatternHint->setTextFormat(Qt::PlainText);
  NamePatternHint->setWordWrap(true);
  SafeNamesCheckBox = Named(new QCheckBox(QStringLiteral("Safe names"), this), "SafeNamesCheckBox");
  CoversGroup = Named(new QGroupBox(QStringLiteral("Covers"), this), "CoversGroup");
  CoversFromFolder =
      Named(new QRadioButton(QStringLiteral("Embedded, else the folder's picture"), CoversGroup), "CoversFromFolder");
  CoversEmbeddedOnly = Named(new QRadioButton(QStringLiteral("Embedded only"), CoversGroup), "CoversEmbeddedOnly");
  // The two cover buttons share CoversGroup as parent, which makes them exclusive, so reading one
  // of them is enough to know the choice.
  CoversFromFolder->setChecked(true);
  CoverMaxLabel = Named(new QLabel(QStringLiteral("Largest cover"), CoversGroup), "CoverMaxLabel");
  CoverMaxValue = Named(new QSpinBox(CoversGroup), "CoverMaxValue");
  // QSpinBox clamps setValue to its range, so neither a stored nor a typed number can leave
  // Choices() outside 0 to the setting's own largest value.
  CoverMaxValue->setRange(0, int(settings::CoverMax.largest));
  CoverMaxValue->setSingleStep(100);
  CoverMaxValue->setSuffix(QStringLiteral(" px"));
  CoverMaxLabel->setBuddy(CoverMaxValue);
  CopyFilesLabel = Named(new QLabel(QStringLiteral("Also copy"), this), "CopyFilesLabel");
  CopyFilesEdit = Named(new QLineEdit(this), "CopyFilesEdit");
  CopyFilesEdit->setPlaceholderText(QStringLiteral("folder.jpg, booklet.pdf"));
  CopyFilesLabel->setBuddy(CopyFilesEdit);
  SkipUpToDateCheckBox =
      Named(new QCheckBox(QStringLiteral("Skip files that are up to date"), this), "SkipUpToDateCheckBox");
  MirrorCleanCheckBox =
      Named(new QCheckBox(QStringLiteral("Remove MP3 files whose source is gone"), this), "MirrorCleanCheckBox");

  LossySourcesGroup = Named(new QGroupBox(QStringLiteral("Lossy sources"), this), "LossySourcesGroup");
  LossyEncodeButton = Named(new QRadioButton(QStringLiteral("Encode again"), LossySourcesGroup), "LossyEncodeButton");
  LossyCopyButton =
      Named(new QRadioButton(QStringLiteral("Copy MP3 files as they are"), LossySourcesGroup), "LossyCopyButton");
  LossySkipButton = Named(new QRadioButton(QStringLiteral("Leave out"), LossySourcesGroup), "LossySkipButton");
  lossyButtons_ = new QButtonGroup(LossySourcesGroup);
  auto* lossyLayout = new QHBoxLayout(LossySourcesGroup);
  for (QRadioButton* button : {LossyEncodeButton, LossyCopyButton, LossySkipButton}) {
    // The id is the number of buttons already in the group, so the list above gives 0, 1 and 2.
    // These are the values of DialogChoices::lossySources and of the store: reordering the list
    // would change what a stored choice means.
    lossyButtons_->addButton(button, lossyButtons_->buttons().size());
    lossyLayout->addWidget(button);
  }
  lossyLayout->addStretch(1);  // each button as wide as its caption, so a click on its text takes it
  LossyEncodeButton->setChecked(true);

  GroupBox1 = Named(new QGroupBox(QStringLiteral("Config"), this), "GroupBox1");
  EncodeType = Named(new QComboBox(GroupBox1), "EncodeType");
  EncodeType->addItems({QStringLiteral("CBR"), QStringLiteral("VBR")});
  EncodeType->setCurrentIndex(0);

  MethodsPC = Named(new QTabWidget(GroupBox1), "MethodsPC");
  CBRTS = new TTabSheet(MethodsPC, QStringLiteral("CBRTS"), QStringLiteral("CBR"));
  Label3 = Named(new QLabel(QStringLiteral("Bitrate"), CBRTS), "Label3");
  BitrateValue = Named(new QComboBox(CBRTS), "BitrateValue");
  BitrateValue->addItems(BitrateItems());
  // The starting positions of the lists are the defaults DialogChoices declares. They stay
  // selected when the store has no usable value.
  BitrateValue->setCurrentIndex(11);
  Label4 = Named(new QLabel(QStringLiteral("Quality"), CBRTS), "Label4");
  QualityValue = Named(new QComboBox(CBRTS), "QualityValue");
  for (const char* quality : QualityNames) QualityValue->addItem(QString::fromLatin1(quality));
  QualityValue->setCurrentIndex(1);

  VBRTS = new TTabSheet(MethodsPC, QStringLiteral("VBRTS"), QStringLiteral("VBR"));
  const QStringList limitItems = BitrateItems() << QString();  // the last, empty entry: no limit
  Label6 = Named(new QLabel(QStringLiteral("Min.Bitrate"), VBRTS), "Label6");
  MinBitrateValue = Named(new QComboBox(VBRTS), "MinBitrateValue");
  MinBitrateValue->addItems(limitItems);
  MinBitrateValue->setCurrentIndex(11);
  Label7 = Named(new QLabel(QStringLiteral("Max.Bitrate"), VBRTS), "Label7");
  MaxBitrateValue = Named(new QComboBox(VBRTS), "MaxBitrateValue");
  MaxBitrateValue->addItems(limitItems);
  MaxBitrateValue->setCurrentIndex(11);
  Label5 = Named(new QLabel(QStringLiteral("VBR Quality"), VBRTS), "Label5");
  VBRQuality = Named(new QSlider(Qt::Horizontal, VBRTS), "VBRQuality");
  VBRQuality->setRange(0, kVbrQualityMax);
  VBRQuality->setSingleStep(1);
  VBRQuality->setPageStep(2);
  VBRQuality->setTickPosition(QSlider::TicksBothSides);
  VBRQuality->setTickInterval(1);
  VBRQuality->setValue(0);
  // VBRQMax labels the left end, which is value 0: on this scale the smallest number is the best
  // quality.
  VBRQMax = Named(new QLabel(QStringLiteral("Better"), VBRTS), "VBRQMax");
  VBRQMin = Named(new QLabel(QStringLiteral("Worse"), VBRTS), "VBRQMin");

  StereoMode = Named(new QGroupBox(QStringLiteral("Mode"), GroupBox1), "StereoMode");
  stereoModeButtons_ = new QButtonGroup(StereoMode);
  auto* modeLayout = new QVBoxLayout(StereoMode);
  for (int i = 0; i < int(ModeNames.size()); ++i) {
    auto* button = new QRadioButton(QString::fromLatin1(ModeNames[size_t(i)]), StereoMode);
    // The id is the position in ModeNames, while the stored value is checked against ModeTable and
    // used as an id here, so both tables must keep the same order and length.
    stereoModeButtons_->addButton(button, i);
    modeLayout->addWidget(button);
  }
  // Finds the button by its id, so it must follow the loop. From here on one mode is always
  // checked, since an exclusive group doesn't let a click clear its last button.
  setStereoModeIndex(0);

  AdjustmentLabel = Named(new QLabel(QStringLiteral("Adjustments of the selected files"), this),
                          "AdjustmentLabel");
  Button1 = Named(new QPushButton(QStringLiteral("Ok"), this), "Button1");
  Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
  // Enter belongs to the form's key handler, never to a default button.
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);

  auto* cbrLayout = new QGridLayout(CBRTS);
  cbrLayout->addWidget(Label3, 0, 0);
  cbrLayout->addWidget(BitrateValue, 0, 1);
  cbrLayout->addWidget(Label4, 1, 0);
  cbrLayout->addWidget(QualityValue, 1, 1);
  cbrLayout->setRowStretch(2, 1);

  auto* vbrLayout = new QGridLayout(VBRTS);
  vbrLayout->addWidget(Label6, 0, 0);
  vbrLayout->addWidget(MinBitrateValue, 0, 1);
  vbrLayout->addWidget(Label7, 1, 0);
  vbrLayout->addWidget(MaxBitrateValue, 1, 1);
  vbrLayout->addWidget(Label5, 2, 0, 1, 2);
  vbrLayout->addWidget(VBRQuality, 3, 0, 1, 2);
  vbrLayout->addWidget(VBRQMax, 4, 0, Qt::AlignLeft);
  vbrLayout->addWidget(VBRQMin, 4, 1, Qt::AlignRight);

  auto* configLayout = new QGridLayout(GroupBox1);
  configLayout->addWidget(EncodeType, 0, 0);
  configLayout->addWidget(MethodsPC, 1, 0);
  configLayout->addWidget(StereoMode, 0, 1, 2, 1, Qt::AlignTop);

  auto* destinationRow = new QHBoxLayout;
  destinationRow->addWidget(DestinationDirectory, 1);
  destinationRow->addWidget(FolderBrowse);
  destinationRow->addWidget(KeepTreeCheckBox);

  auto* libraryRow = new QHBoxLayout;
  libraryRow->addWidget(NamePatternLabel);
  libraryRow->addWidget(NamePatternEdit, 1);
  libraryRow->addWidget(SafeNamesCheckBox);
  libraryRow->addWidget(SkipUpToDateCheckBox);
  libraryRow->addWidget(MirrorCleanCheckBox);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(AdjustmentLabel);
  buttonRow->addStretch(1);
  buttonRow->addWidget(Button1);
  buttonRow->addWidget(Button2);

  auto* form = new QVBoxLayout(this);
  form->addWidget(Label1);
  form->addLayout(destinationRow);
  form->addWidget(GroupBox1);
  form->addLayout(libraryRow);
  form->addWidget(NamePatternHint);
  auto* coversRow = new QHBoxLayout(CoversGroup);
  coversRow->addWidget(CoversFromFolder);
  coversRow->addWidget(CoversEmbeddedOnly);
  coversRow->addStretch(1);
  coversRow->addWidget(CoverMaxLabel);
  coversRow->addWidget(CoverMaxValue);
  form->addWidget(CoversGroup);
  auto* copyRow = new QHBoxLayout;
  copyRow->addWidget(CopyFilesLabel);
  copyRow->addWidget(CopyFilesEdit, 1);
  form->addLayout(copyRow);
  form->addWidget(LossySourcesGroup);
  form->addLayout(buttonRow);

  // Tab goes the way the form reads: top to bottom, left to right.
  QList<QWidget*> tabOrder{DestinationDirectory, FolderBrowse, KeepTreeCheckBox, EncodeType, MethodsPC,
                           BitrateValue, QualityValue, MinBitrateValue, MaxBitrateValue, VBRQuality};
  for (QAbstractButton* button : stereoModeButtons_->buttons()) tabOrder << button;
  tabOrder << NamePatternEdit << SafeNamesCheckBox << SkipUpToDateCheckBox << CoversFromFolder << CoversEmbeddedOnly << CoverMaxValue << CopyFilesEdit;
  for (QAbstractButton* button : lossyButtons_->buttons()) tabOrder << button;
  tabOrder << Button1 << Button2;
  for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

  connect(FolderBrowse, &QToolButton::clicked, this, [this] { FolderBrowseClick(); });
  connect(EncodeType, &QComboBox::currentIndexChanged, this, [this] { EncodeTypeChange(); });
  // Button1Click may refuse the choices and leave modalResult_ empty; endWithModalResult then does
  // nothing and the dialog stays open.
  connect(Button1, &QPushButton::clicked, this, [this] {
    Button1Click();
    endWithModalResult();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    Button2Click();
    endWithModalResult();
  });
}

// Key preview: the form sees every key before the control that has the focus.
void TProperties::previewKeysOfChildren() {
  installEventFilter(this);
  // The search is recursive, so inner widgets such as the spin box's line edit are covered too. A
  // control created later would need the filter installed separately.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool TProperties::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // The cast is valid only because the type was checked just above.
  const auto& key = *static_cast<QKeyEvent*>(event);
  FormKeyDown(key);
  if (watched == DestinationDirectory) DestinationDirectoryKeyDown(key);
  // Closes the dialog when a handler above set a result. After a refused OK there is none, and the
  // key is still swallowed below.
  endWithModalResult();
  // Enter and Escape end here: no button or default-button handling may undo the form's result.
  return IsEnter(key) || key.key() == Qt::Key_Escape;
}

void TProperties::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. Reloading then would overwrite what the user has typed.
  if (event->spontaneous()) return;
  if (!shownBefore_) {
    centreOnParent();
    shownBefore_ = true;
  }
  FormShow();
}

void TProperties::closeEvent(QCloseEvent* event) {
  event->accept();
  // A close event that arrives while done() is running, or when the dialog is already hidden, must
  // not end it a second time with another result.
  if (ending_ || !isVisible()) return;
  FormClose();
  endWithModalResult();
}

void TProperties::centreOnParent() {
  const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = host ? host->frameGeometry() : screen()->availableGeometry();
  QRect frame = frameGeometry();
  // The frame is centred, not the client area, because move() places the frame's corner. A 400 x
  // 300 dialog over an 800 x 600 window at 0,0 lands at 200,150.
  frame.moveCenter(area.center());
  move(frame.topLeft());  // also marks the position as chosen, so later showings keep it
}

void TProperties::endWithModalResult() {
  if (!modalResult_) return;
  const int result = *modalResult_;
  // Taken and cleared before done(), so that nothing running inside it, and no later key press,
  // can use the same result again.
  modalResult_.reset();
  ending_ = true;
  done(result);
  ending_ = false;
}

// Reported from the event loop once the handler has finished, so a report's own prompt never runs
// inside a half-done show or click.
void TProperties::reportFailure(std::exception_ptr failure) {
  // The receiver is qApp and the lambda holds copies, so the report still arrives if the dialog is
  // destroyed before the event loop gets to it.
  QMetaObject::invokeMethod(
      qApp,
      [handler = failureHandler_, failure] {
        if (handler)
          handler(failure);
        else
          std::rethrow_exception(failure);
      },
      Qt::QueuedConnection);
}

int TProperties::stereoModeIndex() const { return stereoModeButtons_->checkedId(); }

void TProperties::setStereoModeIndex(int index) {
  // An id without a button gives null, and the current mode stays.
  if (QAbstractButton* button = stereoModeButtons_->button(index)) button->setChecked(true);
}

DialogChoices TProperties::Choices() const {
  DialogChoices choices;
  choices.destinationDirectory = DestinationDirectory->text();
  choices.encodeType = EncodeType->currentIndex();
  choices.bitrate = BitrateValue->currentIndex();
  choices.quality = QualityValue->currentIndex();
  choices.minBitrate = MinBitrateValue->currentIndex();
  choices.maxBitrate = MaxBitrateValue->currentIndex();
  choices.stereoMode = stereoModeIndex();
  choices.vbrQuality = VBRQuality->value();
  choices.keepTree = KeepTreeCheckBox->isChecked();
  // Spaces alone become an empty pattern, which means the source's own name.
  choices.namePattern = NamePatternEdit->text().trimmed();
  choices.safeNames = SafeNamesCheckBox->isChecked();
  choices.folderCovers = !CoversEmbeddedOnly->isChecked();
  choices.coverMax = CoverMaxValue->value();
  choices.copyFiles = CopyFilesEdit->text().trimmed();
  choices.skipUpToDate = SkipUpToDateCheckBox->isChecked();
  // checkedId() is -1 when no button is checked; that becomes 0, encode again.
  choices.lossySources = std::max(lossyButtons_->checkedId(), 0);
  choices.mirrorClean = MirrorCleanCheckBox->isChecked();
  return choices;
}

// Puts the stored choices into the controls, in the stored order. A value of the wrong type stops
// the load there; what came before it stays, and the failure is returned for the report.
void TProperties::applyStoredChoices() {
  EncoderChoices stored;
  std::exception_ptr failure;
  // Starts as true on purpose: when the load throws, the assignment never happens, and the values
  // read before the failure are still applied below. A plain false applies none of the encoder
  // choices but lets the library choices load.
  bool opened = true;
  try {
    opened = LoadEncoderChoices(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  if (opened) {
    if (stored.smode && *stored.smode >= 0 && *stored.smode < static_cast<int>(ModeTable.size()))
      setStereoModeIndex(*stored.smode);
    SelectIfInList(BitrateValue, stored.bitrate);
    SelectIfInList(QualityValue, stored.quality);
    if (stored.enableVbr) EncodeType->setCurrentIndex(*stored.enableVbr ? 1 : 0);
    // The list signals only a change of index, so this call makes the pages match also when the
    // stored type equals the current one or is missing.
    EncodeTypeChange();
    // setValue alone would clamp a stored 12 to 9; the check leaves the slider where it was.
    if (stored.vbrQuality && *stored.vbrQuality >= 0 && *stored.vbrQuality <= kVbrQualityMax)
      VBRQuality->setValue(*stored.vbrQuality);
    SelectIfInList(MinBitrateValue, stored.minBitrate);
    SelectIfInList(MaxBitrateValue, stored.maxBitrate);
  }
  // The library choices come later in the stored order, so a failure among the encoder choices
  // skips them and their controls keep what they showed.
  if (failure) {
    reportFailure(failure);
    return;
  }
  try {
    applyStoredLibraryChoices();
  } catch (...) {
    reportFailure(std::current_exception());
  }
}

// Each control is set as soon as its value is read, so a read that throws leaves the earlier
// controls updated and the later ones as they were. A missing text empties its field, so text
// typed before a Cancel doesn't return at the next showing.
void TProperties::applyStoredLibraryChoices() {
  KeepTreeCheckBox->setChecked(ReadFlagSetting(settings::KeepTree));
  NamePatternEdit->setText(ReadTextSetting(settings::NamePattern).value_or(QString()));
  SafeNamesCheckBox->setChecked(ReadFlagSetting(settings::SafeNames));
  // Only a stored 0 selects embedded pictures alone; a missing value or any other number keeps the
  // folder's picture.
  const std::optional<quint32> covers = ReadSetting(settings::FolderCovers);
  (covers && *covers == 0 ? CoversEmbeddedOnly : CoversFromFolder)->setChecked(true);
  CoverMaxValue->setValue(int(*ReadSetting(settings::CoverMax)));
  CopyFilesEdit->setText(ReadTextSetting(settings::CopyFiles).value_or(QString()));
  SkipUpToDateCheckBox->setChecked(ReadFlagSetting(settings::SkipUpToDate));
  // A stored number without a button, such as 3, leaves the choice as it is.
  if (QAbstractButton* lossy = lossyButtons_->button(int(*ReadSetting(settings::LossySources)))) lossy->setChecked(true);
  MirrorCleanCheckBox->setChecked(ReadFlagSetting(settings::MirrorClean));
}

// The defaults passed here must agree with what applyStoredLibraryChoices shows for a missing
// value, or a choice left unwritten would read back as another one.
void TProperties::saveLibraryChoices(const DialogChoices& choices) {
  WriteUnlessLeftAlone(settings::KeepTree, choices.keepTree, false);
  WriteUnlessLeftAlone(settings::NamePattern, choices.namePattern);
  WriteUnlessLeftAlone(settings::SkipUpToDate, choices.skipUpToDate, false);
  WriteUnlessLeftAlone(settings::SafeNames, choices.safeNames, false);
  // The one flag that is on by default: choosing embedded only writes 0, which the load looks for.
  WriteUnlessLeftAlone(settings::FolderCovers, choices.folderCovers, true);
  WriteUnlessLeftAlone(settings::CoverMax, quint32(choices.coverMax), 0);
  WriteUnlessLeftAlone(settings::CopyFiles, choices.copyFiles);
  // The rows added later go there too; an empty text keeps them beside their sources.
  WriteUnlessLeftAlone(settings::DestFolder, choices.destinationDirectory.trimmed());
  WriteUnlessLeftAlone(settings::LossySources, quint32(choices.lossySources), 0);
  WriteUnlessLeftAlone(settings::MirrorClean, choices.mirrorClean, false);
}

void TProperties::FormShow() {
  applyStoredChoices();
  const SelectionSummary selection = selection_ ? selection_() : SelectionSummary{};
  if (selection.count <= 0) return;
  // A result left from before must not close this showing at its first key press.
  modalResult_.reset();
  setWindowTitle(SelectionCaption(selection));
  if (selection.count == 1 || selection.sameFolder) {
    // Rows that share a folder are represented by the first one's result path: "/music/out/a.mp3"
    // fills in "/music/out/".
    DestinationDirectory->setText(FolderWithSeparator(selection.firstResultPath));
    return;
  }
  // Rows bound for different folders: no one row's folder is everyone's.
  try {
    DestinationDirectory->setText(ReadTextSetting(settings::DestFolder).value_or(QString()));
  } catch (...) {
    reportFailure(std::current_exception());
  }
}

// Only sets the outcome; eventFilter ends the dialog afterwards. Enter means OK whichever control
// has the focus, the Cancel button included.
void TProperties::FormKeyDown(const QKeyEvent& key) {
  if (IsEnter(key)) {
    Button1Click();
  } else if (key.key() == Qt::Key_Escape) {
    modalResult_ = QDialog::Rejected;
  }
}

void TProperties::FormClose() {
  if (!modalResult_) modalResult_ = QDialog::Rejected;
}

void TProperties::Button1Click() {
  const DialogChoices choices = Choices();
  // A mistyped placeholder would make a folder of its own name: OK is refused until it is fixed.
  if (const std::optional<QString> unknown = UnknownPlaceholder(choices.namePattern)) {
    // Both texts go through one arg call, so a "%2" typed inside the placeholder is not replaced
    // in turn.
    CurrentPrompts().showMessage(UnknownPlaceholderText.arg(*unknown, PlaceholderList()), windowTitle());
    NamePatternEdit->setFocus();
    return;
  }
  // Set before anything is stored, so a failing store still counts as OK: the caller's record has
  // the choices, the dialog closes as accepted, and the failure is reported afterwards.
  modalResult_ = QDialog::Accepted;
  ApplyEncoderChoices(choices, *SettingsTemplate);
  try {
    // List positions are stored, not kbit/s. If this throws, the library choices are not written
    // either.
    SaveEncoderChoices(choices.stereoMode, choices.bitrate, choices.quality, choices.vbr(),
                       choices.vbrQuality, choices.minBitrate, choices.maxBitrate);
    saveLibraryChoices(choices);
  } catch (...) {
    reportFailure(std::current_exception());
  }
}

// Nothing needs undoing on Cancel, since the caller's record and the store are written only by
// Button1Click.
void TProperties::Button2Click() { modalResult_ = QDialog::Rejected; }

void TProperties::EncodeTypeChange() {
  const int index = EncodeType->currentIndex();
  // Without a selected type the index is -1, and the pages stay as they are.
  if (index != 0 && index != 1) return;
  TTabSheet* shown = index == 1 ? VBRTS : CBRTS;
  TTabSheet* hidden = index == 1 ? CBRTS : VBRTS;
  // The new page is shown and made current before the other is hidden, so the tab widget is never
  // without a visible page and doesn't have to pick a current one itself.
  shown->setTabVisible(true);
  MethodsPC->setCurrentWidget(shown);
  hidden->setTabVisible(false);
}

void TProperties::FolderBrowseClick() {
  const QString chosen = CurrentPrompts().browseFolder(QString(), DestinationDirectory->text());
  if (chosen.isEmpty()) return;
  // Qt's name of a folder whose bytes are not UTF-8 would make the run write into another one.
  const Result<QString> folder = PathOfQtName(chosen, BrowsedFolderTexts);
  // A folder whose name can't be turned into a path leaves the destination text unchanged, and the
  // reason is shown instead.
  if (folder)
    DestinationDirectory->setText(*folder);
  else
    CurrentPrompts().showMessage(folder.reason(), windowTitle());
}

void TProperties::DestinationDirectoryKeyDown(const QKeyEvent& key) {
  if (IsEnter(key) && (key.modifiers() & Qt::ControlModifier)) FolderBrowseClick();
}

}  // namespace velmo
