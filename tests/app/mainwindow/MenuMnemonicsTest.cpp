// Alt keys given to a menu's items: one letter each, distinct, the captions reading as they did, a
// literal '&' included, and given again to the items whose captions were set anew.
#include "velmo/app/mainwindow/MenuMnemonics.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The key Qt gives the item (Alt and the underlined letter), empty for none.
QKeySequence KeyOf(const QAction& item) { return QKeySequence::mnemonic(item.text()); }

// A menu of these captions, with their Alt keys.
std::unique_ptr<QMenu> MenuOf(const QStringList& captions) {
  auto menu = std::make_unique<QMenu>();
  for (const QString& caption : captions)
    caption == "-" ? void(menu->addSeparator()) : void(menu->addAction(caption));
  GiveMenuMnemonics(*menu);
  return menu;
}

QStringList Texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* item : menu.actions())
    if (!item->isSeparator()) texts << item->text();
  return texts;
}

TEST(MenuMnemonics, EachItemGetsAFreeLetterAndReadsAsBefore) {
  struct Case {
    QStringList captions;
    QStringList texts;  // with their Alt keys
  } const cases[] = {
      // A word's first letter is preferred; a letter taken goes to the next free one.
      {{"Add files...", "Add folder\u2026", "-", "Encode", "Stop Encoding", "-", "Quit"},
       {"&Add files...", "Add &folder\u2026", "&Encode", "&Stop Encoding", "&Quit"}},
      // Upper and lower case are one key; numbers are keys too.
      {{"One per core (4)", "1", "2", "one"}, {"&One per core (4)", "&1", "&2", "o&ne"}},
      // A literal '&' still shows as one: "&&".
      {{"Rock & Roll", "&", "R & B"}, {"&Rock && Roll", "&&", "R && &B"}},
      // Every letter taken: no key, the caption as it is.
      {{"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
      {{"Über...", "Ünterlagen"}, {"&Über...", "Ü&nterlagen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.join('|').toStdString());
    const auto menu = MenuOf(c.captions);
    EXPECT_EQ(Texts(*menu), c.texts);
    QStringList captions = c.captions;
    captions.removeAll("-");
    QStringList shown;
    for (const QString& text : Texts(*menu)) shown << WithoutMnemonic(text);
    EXPECT_EQ(shown, captions);
    QSet<int> keys;
    for (const QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      if (KeyOf(*item).isEmpty()) {
        EXPECT_TRUE(item->text() == "ab" || item->text() == "&&") << "only where every letter is taken";
        continue;
      }
      EXPECT_FALSE(keys.contains(KeyOf(*item)[0].toCombined())) << item->text().toStdString();
      keys.insert(KeyOf(*item)[0].toCombined());
    }
  }
}

// A language file writes a caption's key as the captions always were written: "&Dateien\u2026" reads
// "Dateien\u2026" with D as its key, "&&" is one '&'.
TEST(MenuMnemonics, ACaptionThatMarksItsKeyKeepsItAndTheOthersGoRoundIt) {
  struct Case {
    QStringList captions;
    QStringList texts;
    QStringList keys;  // the Alt key of each item
  } const cases[] = {
      {{"&Dateien\u2026", "Drucken", "O&rdner", "R&B"}, {"&Dateien\u2026", "Dr&ucken", "O&rdner", "R&B"}, {"D", "U", "R", "B"}},
      {{"Add files", "&Dateien", "-", "Deutsch", "Rock && Roll"}, {"&Add files", "&Dateien", "D&eutsch", "&Rock && Roll"},
       {"A", "D", "E", "R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.join('|').toStdString());
    const auto menu = MenuOf(c.captions);
    EXPECT_EQ(Texts(*menu), c.texts);
    QStringList keys;
    for (const QAction* item : menu->actions())
      if (!item->isSeparator()) keys << KeyOf(*item).toString().remove("Alt+");
    EXPECT_EQ(keys, c.keys);
  }
  // A language step again: the items keep their keys.
  const auto menu = MenuOf({"&Dateien", "Deutsch"});
  GiveMenuMnemonics(*menu);
  EXPECT_EQ(Texts(*menu), QStringList({"&Dateien", "D&eutsch"}));
}

TEST(MenuMnemonics, ACaptionSetAnewGetsAKeyAgainAndTheOthersKeepTheirs) {
  const auto menu = MenuOf({"Fichier", "Options", "Aide"});
  QAction* second = menu->actions()[1];
  QAction* third = menu->actions()[2];
  // A new caption, as the language file sets it; one that only grew at its end keeps its key.
  second->setText("Fenêtre & outils");
  third->setText(third->text() + " (4)");
  GiveMenuMnemonics(*menu);
  GiveMenuMnemonics(*menu);  // again: nothing changes
  EXPECT_EQ(Texts(*menu), QStringList({"&Fichier", "Fenêtre && &outils", "&Aide (4)"}));
}

}  // namespace
}  // namespace velmo
