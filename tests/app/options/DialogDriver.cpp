/*
 * Acts on a modal dialog from inside its own event loop. The constructor starts a 5 ms timer, and
 * the first tick that finds the dialog visible takes a snapshot, runs the step and makes sure that
 * the dialog closes. A driver therefore has to be built before the call that shows the dialog and
 * live until that call returns.
 */
#include "tests/app/options/DialogDriver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velmo::test {

DialogDriver::DialogDriver(TProperties& dialog, Step step) : dialog_(dialog), step_(std::move(step)) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
  timer_.start();
}

// Timers fire only from an event loop, and while the caller waits in the showing that is the
// dialog's own.
void DialogDriver::look() {
  if (!dialog_.isVisible()) return;
  // Stopped before the step, which may turn the event loop itself: another tick would run the step
  // a second time.
  timer_.stop();
  ran_ = true;
  frameAtShow = dialog_.frameGeometry();
  titleAtShow = dialog_.windowTitle();
  destinationAtShow = dialog_.DestinationDirectory->text();
  if (step_) step_(dialog_);
  if (dialog_.isVisible()) {
    ADD_FAILURE() << "the step left the dialog open";
    ClickCancel(dialog_);
  }
}

void Choose(QComboBox* list, const QString& itemText) {
  const int index = list->findText(itemText);
  ASSERT_GE(index, 0) << itemText.toStdString();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex(), index) << list->objectName().toStdString();
}

void ClickMode(TProperties& dialog, int index) {
  const auto buttons = dialog.StereoMode->findChildren<QRadioButton*>();
  ASSERT_LT(index, buttons.size());
  QRadioButton* button = buttons[index];
  // Half the height in from the left edge hits the indicator, for example (10, 10) on a button 20
  // pixels high, where the middle of a wide button could miss its clickable part.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
  ASSERT_TRUE(button->isChecked());
}

void ClickOk(TProperties& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); }
void ClickCancel(TProperties& dialog) { QTest::mouseClick(dialog.Button2, Qt::LeftButton); }
void ClickFolderBrowse(TProperties& dialog) { QTest::mouseClick(dialog.FolderBrowse, Qt::LeftButton); }

}  // namespace velmo::test
