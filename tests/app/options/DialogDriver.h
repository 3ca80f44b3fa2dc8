#pragma once
// Driving the main window's options dialog while its modal showing runs: a step that waits for the
// showing, acts on the dialog as a user would, and never leaves it open, so a failed check cannot
// hang the test.

#include "velmo/options/PropertiesPopup.h"

#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QComboBox;

namespace velmo::test {

class DialogDriver {
 public:
  using Step = std::function<void(TProperties&)>;
  // Arms the driver: the next showing of the dialog runs the step, then closes with Cancel if the
  // step left it open.
  DialogDriver(TProperties& dialog, Step step);

  bool ran() const { return ran_; }
  // The dialog as the showing began.
  QRect frameAtShow;
  QString titleAtShow;
  QString destinationAtShow;

 private:
  void look();
  TProperties& dialog_;
  Step step_;
  QTimer timer_;
  bool ran_ = false;
};

// A list entry chosen with the keyboard: Home, then Down to the entry.
void Choose(QComboBox* list, const QString& itemText);
// A click on the indicator of the "Mode" group's radio button at index.
void ClickMode(TProperties& dialog, int index);
void ClickOk(TProperties& dialog);
void ClickCancel(TProperties& dialog);
// A click on "...", which asks the folder seam.
void ClickFolderBrowse(TProperties& dialog);

}  // namespace velmo::test
