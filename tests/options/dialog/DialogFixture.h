#pragma once
// The options dialog as the main window holds it: a parent window, the template the dialog writes,
// the job-list rows it is opened for, and a private registry key. The dialog is driven with keys and
// clicks; the rows take the confirmed choices the way the main window applies them.

#include "tests/support/TestSupport.h"
#include "velmo/app/mainwindow/RowOptions.h"
#include "velmo/options/PropertiesPopup.h"

#include <QComboBox>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace velmo::test {

struct JobRow {
  QString caption;     // source file name
  QString resultPath;  // destination MP3
  EncoderSettings settings;
  bool selected = true;
};

// A record as a row has it after earlier VBR choices, so that "kept" fields are visible.
EncoderSettings EarlierVbrSettings();

class DialogFixture : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Creates the stand-in main window and the dialog; the key exists unless told otherwise.
  void CreateDialog(bool withSettingsKey = true);
  void AddRow(const QString& caption, const QString& resultPath, bool selected = true);

  // Shows the dialog without blocking (window-modal, as the modal showing does).
  void Open();
  // What the main window does after the showing ends: an OK result moves every selected row.
  void ApplyToSelectedRows();

  // Driving the controls as a user would.
  void Choose(QComboBox* list, const QString& itemText);  // Home, then Down to the item
  void ChooseLast(QComboBox* list);                       // End
  void ClickMode(int index);
  void SetVbrQuality(int position);  // Home, then Right
  void TypeDestination(const QString& text);
  void ClickOk();
  void ClickCancel();

  // Stored values under the settings key; nothing when absent.
  std::optional<quint32> Stored(const QString& name) const;
  void Store(const QString& name, quint32 value);
  void StoreText(const QString& name, const QString& value);

  SelectionSummary Selection() const;
  // Runs what the dialog left for the event loop (its failure reports among it).
  void ProcessEvents();

  std::unique_ptr<ScopedRegistry> registry;
  std::unique_ptr<RecordingPrompts> prompts;
  std::unique_ptr<QWidget> mainWindow;
  EncoderSettings settingsTemplate{};
  std::vector<JobRow> rows;
  std::unique_ptr<TProperties> dialog;
  std::vector<std::exception_ptr> failures;
};

}  // namespace velmo::test
