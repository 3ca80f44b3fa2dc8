#pragma once
// The "Properties" dialog: destination folder and encoder choices for the rows selected in the job
// list. Its OK also makes the choices the template for rows added later and stores them; applying
// them to the rows is the caller's part, from Choices() after an Accepted result.
//
// One instance lives as long as the main window; closing only hides it, so the controls keep their
// state between showings. Components carry their design names as objectName.

#include "velmo/diagnostics/QtPathNames.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/options/DialogChoices.h"

#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace velmo {

class TTabSheet;

// The rows the dialog opens for, as the job list holds them when the dialog is shown.
struct SelectionSummary {
  int count = 0;
  QString firstCaption;     // caption (source file name) of the first selected row
  QString firstResultPath;  // "ResultPath" of the first selected row
  // With several rows: whether they all go into the folder of firstResultPath (under the tree and
  // pattern choices). When they do not, the dialog shows the stored destination instead.
  bool sameFolder = true;
};

class TProperties : public QDialog {
  Q_OBJECT

 public:
  using SelectionProvider = std::function<SelectionSummary()>;
  // Receives a failure of loading or storing the choices (a registry error) from the event loop,
  // after the handler that met it has finished; the dialog goes on.
  using FailureHandler = std::function<void(std::exception_ptr)>;

  // settingsTemplate: the record OK writes (the main window's SettingsTemplate), not owned.
  TProperties(QWidget* parent, EncoderSettings* settingsTemplate, SelectionProvider selection);

  // The controls' values, for the caller after an Accepted result.
  DialogChoices Choices() const;

  // Without a handler a failure is rethrown from the event loop, where the application's exception
  // report takes it.
  void setFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }

  // True once the dialog has been shown; its first showing is centred on the parent.
  bool shownBefore() const { return shownBefore_; }

  EncoderSettings* SettingsTemplate;
  // The message OK shows for a pattern with an unknown placeholder (%1 it, %2 the placeholders);
  // the language file may change it.
  QString UnknownPlaceholderText;
  // What the folder browser's choice tells when Qt misread its name beyond repair.
  QtPathTexts BrowsedFolderTexts;

  // Components, top to bottom.
  QLabel* Label1;
  QLineEdit* DestinationDirectory;
  QToolButton* FolderBrowse;
  QCheckBox* KeepTreeCheckBox;
  QLabel* NamePatternLabel;
  QLineEdit* NamePatternEdit;
  QLabel* NamePatternHint;
  QCheckBox* SafeNamesCheckBox;
  QCheckBox* SkipUpToDateCheckBox;
  QGroupBox* CoversGroup;  // "Covers"
  QRadioButton* CoversFromFolder;
  QRadioButton* CoversEmbeddedOnly;
  QLabel* CoverMaxLabel;    // "Largest cover"
  QSpinBox* CoverMaxValue;  // pixels on the longer side; 0: no limit
  QLabel* CopyFilesLabel;   // "Also copy"
  QLineEdit* CopyFilesEdit; // globs, comma separated
  QGroupBox* LossySourcesGroup;  // its buttons in the order of the stored LossySources values
  QRadioButton* LossyEncodeButton;
  QRadioButton* LossyCopyButton;
  QRadioButton* LossySkipButton;
  QCheckBox* MirrorCleanCheckBox;
  QGroupBox* GroupBox1;
  QComboBox* EncodeType;
  QTabWidget* MethodsPC;
  TTabSheet* CBRTS;
  QLabel* Label3;
  QComboBox* BitrateValue;
  QLabel* Label4;
  QComboBox* QualityValue;
  TTabSheet* VBRTS;
  QLabel* Label6;
  QComboBox* MinBitrateValue;
  QLabel* Label7;
  QComboBox* MaxBitrateValue;
  QLabel* Label5;
  QSlider* VBRQuality;
  QLabel* VBRQMax;
  QLabel* VBRQMin;
  QGroupBox* StereoMode;
  QLabel* AdjustmentLabel;
  QPushButton* Button1;
  QPushButton* Button2;

  // Handlers, named after component and event.
  void FormShow();
  void FormKeyDown(const QKeyEvent& key);
  void FormClose();
  void Button1Click();
  void Button2Click();
  void EncodeTypeChange();
  void FolderBrowseClick();
  void DestinationDirectoryKeyDown(const QKeyEvent& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void previewKeysOfChildren();
  void centreOnParent();
  void applyStoredChoices();
  // The library choices (tree, name pattern, skipping), stored each under its own value.
  void applyStoredLibraryChoices();
  void saveLibraryChoices(const DialogChoices& choices);
  int stereoModeIndex() const;
  void setStereoModeIndex(int index);
  // Ends the showing when a handler has set a result, as a modal result does.
  void endWithModalResult();
  void reportFailure(std::exception_ptr failure);

  SelectionProvider selection_;
  FailureHandler failureHandler_;
  QButtonGroup* stereoModeButtons_ = nullptr;
  QButtonGroup* lossyButtons_ = nullptr;  // ids: the stored LossySources values
  std::optional<int> modalResult_;
  bool shownBefore_ = false;
  bool ending_ = false;
};

}  // namespace velmo
