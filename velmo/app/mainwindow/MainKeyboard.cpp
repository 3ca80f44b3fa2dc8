// The menus from the keyboard (Alt and the underlined letter of a menu button, F10 for the first,
// Left and Right to the menu beside),
// F1 for the About box, File > Quit, and the question before the window closes during a run.
#include "velmo/app/help/HelpMenu.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/ApplicationTitle.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace velmo {

QString MenuMnemonicText(const QString& title) {
  QString text = title;
  text.replace(QStringLiteral("&&"), QString());
  if (text.contains(u'&') || title.isEmpty()) return title;
  return u'&' + title;
}

namespace {

// Opens a menu of the menu tool bar from its button, so the button shows as pressed meanwhile.
void OpenFromToolBar(QToolBar& bar, QMenu& menu) {
  if (auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(menu.menuAction()))) button->showMenu();
}

// Left and Right in an open menu of the tool bar move to the menu beside it, as in a menu bar;
// Right on an item with a submenu still opens the submenu, and Escape closes as it always does.
class MenuBarKeys final : public QObject {
 public:
  MenuBarKeys(QToolBar& bar, const QList<QMenu*>& menus) : QObject(&bar), bar_(bar), menus_(menus) {
    for (QMenu* menu : menus_) menu->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    const qsizetype at = menus_.indexOf(menu);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (at < 0 || (key != Qt::Key_Left && key != Qt::Key_Right)) return false;
    if (key == Qt::Key_Right && menu->activeAction() && menu->activeAction()->menu()) return false;
    const qsizetype count = menus_.size();
    QMenu* beside = menus_[(at + (key == Qt::Key_Right ? 1 : count - 1)) % count];
    menu->close();
    // The closed menu's own loop ends first; the next one opens after it.
    QTimer::singleShot(0, &bar_, [this, beside] { OpenFromToolBar(bar_, *beside); });
    return true;
  }

 private:
  QToolBar& bar_;
  QList<QMenu*> menus_;
};

}  // namespace

void TVelmoMain::CreateMenuKeys() {
  // F10 opens the first menu, as a menu bar's key does.
  auto* firstMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
  firstMenu->setObjectName(QStringLiteral("FirstMenuKey"));
  connect(firstMenu, &QShortcut::activated, this, [this] {
    if (!MainMenu.isEmpty()) OpenFromToolBar(*ToolBar3, *MainMenu.first());
  });
  new MenuBarKeys(*ToolBar3, MainMenu);
  // The About box from anywhere in the window, not only from the open Help menu.
  Help->About1->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(Help->About1);
}

void TVelmoMain::closeEvent(QCloseEvent* event) {
  // A run already told to stop (Stop Encoding, or No to a failure report, which also ends the
  // program) needs no question.
  if (RunGoingOn() && !destroying_ && !Run->StopRequested()) {
    if (!CurrentPrompts().askQuestion(Texts.quitDuringRun, ApplicationTitle())) {
      event->ignore();
      return;
    }
    StopEncodingExecute();
  }
  QMainWindow::closeEvent(event);
}

}  // namespace velmo
