#pragma once
// Alt keys for the items of a menu. A caption that marks its key ('&' before a letter or a number,
// as in a language file's "&Dateien…") keeps that key; every other item gets the first letter of its
// caption that no other item of the menu uses (a word's first letter preferred). Only the underline
// changes; the caption reads the same, a literal '&' of it included ("&&" or an '&' before anything
// but a letter or a number). Run again after captions change (a language step): an item whose
// caption was set anew gets a key again, one that still has its key keeps it.

class QMenu;
class QString;

namespace velmo {

void GiveMenuMnemonics(QMenu& menu);

// The caption as it shows, and as it was before it got its Alt key: "&&" one '&', a single '&' dropped.
QString WithoutMnemonic(const QString& caption);

}  // namespace velmo
