#include "velmo/diagnostics/gui/QtPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The icon of the box a question shows, answered No as soon as it is up.
QMessageBox::Icon IconOfBox(const std::function<bool(QtPrompts&)>& ask) {
  QtPrompts prompts;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    icon = box->icon();
    box->done(QMessageBox::No);
  });
  EXPECT_FALSE(ask(prompts));
  return icon;
}

TEST(QtPrompts, AQuestionShowsTheQuestionIconAndAFailureTheStopIcon) {
  EXPECT_EQ(IconOfBox([](QtPrompts& p) { return p.askQuestion("Quit?", "Velmo"); }), QMessageBox::Question);
  EXPECT_EQ(IconOfBox([](QtPrompts& p) { return p.askYesNo("Go on?", "Velmo"); }), QMessageBox::Critical);
}

}  // namespace
}  // namespace velmo
