// Shows the main window as the program does and prints the titles of its menus and the texts of
// their items, one per line, so the package test can see which language the window came up in.
// Run against an installed tree: the settings key the installed program created names the
// installation folder, whose language files the window's language step reads.
#include "velmo/app/mainwindow/Main.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QByteArray lines;
  {
    velmo::TVelmoMain window;
    window.show();
    QApplication::processEvents();
    for (const char* name : {"File1", "Options1", "Help1"}) {
      const QMenu* menu = window.findChild<QMenu*>(QString::fromLatin1(name));
      if (!menu) continue;
      lines += name + QByteArray(": ") + menu->title().remove(u'&').toUtf8() + '\n';
      for (const QAction* action : menu->actions())
        if (!action->isSeparator()) lines += "  " + action->text().remove(u'&').toUtf8() + '\n';
    }
  }
  std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
  return lines.isEmpty() ? 1 : 0;
}
