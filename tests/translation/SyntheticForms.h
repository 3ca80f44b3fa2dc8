#pragma once
// A main window and an options dialog that carry the component names and the English texts of the
// real forms, so language files can be applied to them without the rest of the program.

#include "velmo/app/help/HelpMenu.h"
#include "velmo/translation/LanguageFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace velmo::test {

class SyntheticOptionsDialog : public QDialog {
 public:
  explicit SyntheticOptionsDialog(QWidget* parent);
  QLabel *Label1, *Label3, *Label4, *Label5, *Label6, *Label7, *VBRQMax, *VBRQMin, *AdjustmentLabel;
  QToolButton* FolderBrowse;
  QCheckBox *KeepTreeCheckBox, *SafeNamesCheckBox, *SkipUpToDateCheckBox, *MirrorCleanCheckBox;
  QLabel *NamePatternLabel, *NamePatternHint, *CoverMaxLabel, *CopyFilesLabel;
  QGroupBox *CoversGroup, *LossySourcesGroup;
  QRadioButton *CoversFromFolder, *CoversEmbeddedOnly;
  QGroupBox *GroupBox1, *StereoMode;
  QComboBox *EncodeType, *BitrateValue, *QualityValue;
  QTabWidget* MethodsPC;
  QWidget *CBRTS, *VBRTS;
  QPushButton *Button1, *Button2;
};

class SyntheticMainWindow : public QMainWindow {
 public:
  SyntheticMainWindow();
  QAction *AddFiles, *EncodeAction, *EncoderOptions, *DeleteSourceAction, *DeleteItemAction,
      *StopEncoding, *ToggleDirPanel, *AddFolder, *Quit, *CopyTagsAction, *ReplayGainAction,
      *SplitLongAction, *UseCueSheetsAction;
  QMenu *File1, *Options1;
  HelpMenu* Help;
  QToolBar *ToolBar3, *MainToolbar;
  QCheckBox* DeleteSourceCheckbox;
  QLabel* LameVersion;
  QWidget *DirPanel, *Panel2;
  QLabel* DirPanelName;
  QTableView* ListView1;
  QStandardItemModel* JobList;
  SyntheticOptionsDialog* Properties;  // parented to the window, as the program does

  QString LanguageCode;
  QString SpeedText = QStringLiteral("Speed");
  QString EstimatedText = QStringLiteral("Estimated time");
  QString ElapsedText = QStringLiteral("Elapsed time");
  QString ScanningText = QStringLiteral("stale");  // so that emptying it shows
  int menuToolBarRebuilds = 0;

  LanguageTargets Targets();
  QStringList ColumnCaptions() const;
};

// The component of either form with that name, or nullptr.
QObject* FindComponent(SyntheticMainWindow& window, const QString& name);

}  // namespace velmo::test
