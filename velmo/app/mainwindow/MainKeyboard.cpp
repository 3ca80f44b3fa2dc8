// The menus from the keyboard (Alt and the underlined letter of a menu button, F10 for the first),
// F1 for the About box, File > Quit, and the question before the window closes during a run.
#include "velmo/app/help/HelpMenu.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/ApplicationTitle.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace velmo {

QString MenuMnemonicText(const QString& title) {
  QString text = title;
  text.replace(QStringLiteral("&&"), QString());
  if (text.contains(u'&') || title.isEmpty()) return title;
  return u'&' + title;
}

void TVelmoMain::CreateMenuKeys() {
  // F10 opens the first menu, as a menu bar's key does.
  auto* firstMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
  firstMenu->setObjectName(QStringLiteral("FirstMenuKey"));
  connect(firstMenu, &QShortcut::activated, this, [this] {
    if (MainMenu.isEmpty()) return;
    if (auto* button = qobject_cast<QToolButton*>(ToolBar3->widgetForAction(MainMenu.first()->menuAction())))
      button->showMenu();
  });
  // The About box from anywhere in the window, not only from the open Help menu.
  Help->About1->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(Help->About1);
}

void TVelmoMain::closeEvent(QCloseEvent* event) {
  // A run already told to stop (Stop Encoding, or No to a failure report, which also ends the
  // program) needs no question.
  if (RunGoingOn() && !destroying_ && !Run->StopRequested()) {
    if (!CurrentPrompts().askYesNo(Texts.quitDuringRun, ApplicationTitle())) {
      event->ignore();
      return;
    }
    StopEncodingExecute();
  }
  QMainWindow::closeEvent(event);
}

}  // namespace velmo
