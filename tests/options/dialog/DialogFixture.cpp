/*
 * Builds the surroundings of the options dialog and drives it through key and mouse events. SetUp
 * prepares the registry and the prompts, CreateDialog then makes the window and the dialog, and
 * only after that can Open and the input methods run. The methods that set a control also check
 * that it took the value. The dialog learns about the rows through Selection, and
 * ApplyToSelectedRows carries its accepted choices back into the same rows.
 */
#include "tests/options/dialog/DialogFixture.h"

#include "platform/registry/Registry.h"
#include "velmo/options/store/SettingsStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace velmo::test {

EncoderSettings EarlierVbrSettings() {
  EncoderSettings settings = DefaultSettings;
  settings.bEnableVBR = kRecordTrue;
  settings.bWriteVBRHeader = kRecordTrue;
  settings.dwBitrate = 96;
  settings.dwMaxBitrate = 224;
  settings.nVBRQuality = 7;
  settings.nPreset = LQP_VOICE;
  settings.nMode = BE_MP3_MODE_JSTEREO;
  return settings;
}

void DialogFixture::SetUp() {
  registry = std::make_unique<ScopedRegistry>();
  prompts = std::make_unique<RecordingPrompts>();
  settingsTemplate = DefaultSettings;
}

void DialogFixture::TearDown() {
  // Reverse order of creation, so the dialog goes while the window it was given still exists. A Qt
  // parent deletes its children, so with the window gone first the dialog's own pointer would
  // delete it a second time.
  dialog.reset();
  mainWindow.reset();
  prompts.reset();
  registry.reset();
}

void DialogFixture::CreateDialog(bool withSettingsKey) {
  if (withSettingsKey) registry->createSettingsKey("/usr/share/velmo");
  mainWindow = std::make_unique<QWidget>();
  mainWindow->setGeometry(100, 80, 793, 574);
  mainWindow->show();
  // The dialog receives the address of settingsTemplate and a callback into this fixture, so both
  // have to outlive it. The callback reads the rows when it is called, so rows added after this
  // point count too.
  dialog = std::make_unique<TProperties>(mainWindow.get(), &settingsTemplate,
                                         [this] { return Selection(); });
  dialog->setFailureHandler([this](std::exception_ptr failure) { failures.push_back(failure); });
}

void DialogFixture::AddRow(const QString& caption, const QString& resultPath, bool selected) {
  // Each new row starts from the earlier VBR record; a test that needs another one replaces the
  // settings afterwards, as AddSources does.
  rows.push_back({caption, resultPath, EarlierVbrSettings(), selected});
}

SelectionSummary DialogFixture::Selection() const {
  SelectionSummary summary;
  for (const JobRow& row : rows) {
    if (!row.selected) continue;
    // The first selected row in list order supplies caption and path, later ones only raise the
    // count. With A unselected and B and C selected, the summary has B's caption and a count of 2.
    if (summary.count++ == 0) {
      summary.firstCaption = row.caption;
      summary.firstResultPath = row.resultPath;
    }
  }
  return summary;
}

void DialogFixture::ProcessEvents() { QCoreApplication::processEvents(); }

void DialogFixture::Open() {
  dialog->open();
  ASSERT_TRUE(dialog->isVisible());
}

void DialogFixture::ApplyToSelectedRows() {
  // After a cancel the rows keep their settings and paths.
  if (dialog->result() != QDialog::Accepted) return;
  const DialogChoices choices = dialog->Choices();
  for (JobRow& row : rows)
    if (row.selected) ApplyChoicesToRow(choices, row.settings, row.resultPath);
}

void DialogFixture::Choose(QComboBox* list, const QString& itemText) {
  const int index = list->findText(itemText);
  ASSERT_GE(index, 0) << itemText.toStdString();
  // Home gives a known start, so an item at index 3 takes three Down presses. The check at the end
  // notices a list that skipped an entry or ignored a key.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex(), index) << list->objectName().toStdString();
}

void DialogFixture::ChooseLast(QComboBox* list) {
  QTest::keyClick(list, Qt::Key_End);
  ASSERT_EQ(list->currentIndex(), list->count() - 1);
}

void DialogFixture::ClickMode(int index) {
  // The index is the position in the order findChildren returns the buttons, not an id from a
  // button group.
  const auto buttons = dialog->StereoMode->findChildren<QRadioButton*>();
  ASSERT_LT(index, buttons.size());
  QRadioButton* button = buttons[index];
  // The indicator sits at the left end of the button.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
  ASSERT_TRUE(button->isChecked());
}

void DialogFixture::SetVbrQuality(int position) {
  QTest::keyClick(dialog->VBRQuality, Qt::Key_Home);
  for (int i = 0; i < position; ++i) QTest::keyClick(dialog->VBRQuality, Qt::Key_Right);
  ASSERT_EQ(dialog->VBRQuality->value(), position);
}

void DialogFixture::TypeDestination(const QString& text) {
  dialog->DestinationDirectory->setFocus();
  dialog->DestinationDirectory->selectAll();
  QTest::keyClick(dialog->DestinationDirectory, Qt::Key_Delete);
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(dialog->DestinationDirectory, char(ch.unicode()));
    else  // no key code of its own: the character comes as the event's text, as an input method sends it
      QTest::sendKeyEvent(QTest::Click, dialog->DestinationDirectory, Qt::Key_unknown, QString(ch),
                          Qt::NoModifier);
  }
  ASSERT_EQ(dialog->DestinationDirectory->text(), text);
}

void DialogFixture::ClickOk() { QTest::mouseClick(dialog->Button1, Qt::LeftButton); }
void DialogFixture::ClickCancel() { QTest::mouseClick(dialog->Button2, Qt::LeftButton); }

std::optional<quint32> DialogFixture::Stored(const QString& name) const {
  const auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath,
                                       registry::Access::ReadOnly);
  // A missing key and a missing value both give nullopt, which keeps them apart from a stored 0.
  if (!key || !key->valueExists(name)) return std::nullopt;
  return key->readInteger(name);
}

void DialogFixture::Store(const QString& name, quint32 value) {
  auto key =
      registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
  // The settings key is expected to be there already; CreateDialog makes it unless told otherwise.
  ASSERT_TRUE(key);
  key->writeInteger(name, value);
}

void DialogFixture::StoreText(const QString& name, const QString& value) {
  auto key =
      registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
  ASSERT_TRUE(key);
  key->writeString(name, value);
}

}  // namespace velmo::test
