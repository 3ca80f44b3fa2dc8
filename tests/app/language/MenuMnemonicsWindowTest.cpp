// The menu items' Alt keys on the real window in English and in the shipped French and German: each
// menu's items have keys of their own, the captions read as the language gives them, and F10, the
// arrows and Alt with an item's letter reach the item.
#include "tests/app/mainwindow/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace velmo::test {
namespace {

class MenuMnemonicsWindow : public WindowTest {
 protected:
  // Installs the shipped file of a language ("" for the built-in English) and returns its
  // captions of actions, menus and menu items by name.
  std::map<QString, QString> InstallLanguage(const QString& language) {
    const QString installed = installDir_.filePath("language.xml");
    QFile::remove(installed);
    std::map<QString, QString> captions;
    if (language.isEmpty()) return captions;
    const QString shipped = QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(language);
    EXPECT_TRUE(QFile::copy(shipped, installed));
    QFile file(shipped);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    EXPECT_TRUE(bool(document.setContent(&file)));
    for (const char* tag : {"Action", "Menu", "MenuItem"}) {
      const QDomNodeList elements = document.elementsByTagName(QString::fromLatin1(tag));
      for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        if (element.hasAttribute("Caption")) captions[element.attribute("Name")] = element.attribute("Caption");
      }
    }
    EXPECT_FALSE(captions.empty());
    return captions;
  }

  // Opens the Options menu with F10 and Right, and presses Alt and the letter of the Delete source
  // item in it.
  static void ReachDeleteSourceFromTheKeyboard(TVelmoMain& window) {
    const QKeyCombination key = QKeySequence::mnemonic(window.DeleteSourceAction->text())[0];
    const MenuAnswerer answerer([&](QWidget* shown) {
      if (shown == window.File1) QTest::keyClick(shown, Qt::Key_Right);
      if (shown == window.Options1)
        QTest::sendKeyEvent(QTest::Click, shown, key.key(), QString(QChar(key.key())).toLower(), Qt::AltModifier);
    });
    QTest::keyClick(&window, Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return answerer.last() == window.Options1 && !QApplication::activePopupWidget(); }, 10000));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
  }
};

TEST_F(MenuMnemonicsWindow, EachMenusItemsHaveKeysOfTheirOwnInEveryLanguageAndTheKeysReachThem) {
  for (const char* language : {"", "fr", "de"}) {
    SCOPED_TRACE(language);
    const std::map<QString, QString> captions = InstallLanguage(QString::fromLatin1(language));
    const auto window = MakeWindow();

    // The captions read as the language file gives them; only the underline is new.
    for (const auto& [name, caption] : captions) {
      SCOPED_TRACE(name.toStdString());
      if (const QMenu* menu = window->findChild<QMenu*>(name)) {
        EXPECT_EQ(ShownText(menu->title()), caption);
      } else {
        const QAction* item = window->findChild<QAction*>(name);
        ASSERT_NE(item, nullptr);
        // One per core shows the core count after its caption.
        EXPECT_TRUE(ShownText(item->text()) == caption || ShownText(item->text()).startsWith(caption + " ("))
            << item->text().toStdString();
      }
    }

    for (const QMenu* menu : {window->File1, window->Options1, window->Help1, WindowProbe(*window).JobsMenu}) {
      SCOPED_TRACE(menu->objectName().toStdString());
      QSet<int> keys;
      for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        const QKeySequence key = QKeySequence::mnemonic(item->text());
        ASSERT_FALSE(key.isEmpty()) << item->text().toStdString();
        EXPECT_FALSE(keys.contains(key[0].toCombined())) << item->text().toStdString() << " shares its key";
        keys.insert(key[0].toCombined());
      }
    }
    EXPECT_EQ(window->DeleteSourceCheckbox->text(), ShownText(window->DeleteSourceAction->text()))
        << "the check box shows the caption without the menu's Alt key";

    const bool before = window->DeleteSourceAction->isChecked();
    ReachDeleteSourceFromTheKeyboard(*window);
    EXPECT_NE(window->DeleteSourceAction->isChecked(), before);
    EXPECT_EQ(window->DeleteSourceCheckbox->isChecked(), window->DeleteSourceAction->isChecked());
  }
}

}  // namespace
}  // namespace velmo::test
