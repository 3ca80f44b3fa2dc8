#include "velmo/app/mainwindow/MenuMnemonics.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QSet>
#include <QString>
#include <QVariant>

namespace velmo {
namespace {

// The text an item had right after it got its Alt key. A caption is a plain text, so a text that no
// longer starts with it was set anew (by the language file) and needs a key again; one that only
// grew at its end (the Jobs menu's core count) keeps its key.
constexpr char kMarkedText[] = "velmoMarkedText";

bool HasItsKey(const QAction& item) {
  const QString marked = item.property(kMarkedText).toString();
  return !marked.isEmpty() && item.text().startsWith(marked);
}

// The item's Alt key in lower case, or a null character when its text has none.
QChar MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// A caption's own Alt key, as the language files write it: '&' before a letter or a number.
bool HasOwnKey(const QString& caption) {
  const QChar key = MnemonicOf(caption);
  return !key.isNull() && key.isLetterOrNumber();
}

// A caption without a key of its own as it reads: "&&" is one '&', any other '&' shows as it is.
QString ReadAs(const QString& caption) {
  QString shown = caption;
  return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Position in the caption of the letter to underline, or -1 when every letter is taken.
qsizetype FreeLetter(const QString& caption, const QSet<QChar>& used) {
  for (const bool wordStartsOnly : {true, false})
    for (qsizetype i = 0; i < caption.size(); ++i) {
      const QChar c = caption[i];
      if (!c.isLetterOrNumber() || used.contains(c.toLower())) continue;
      if (wordStartsOnly && i > 0 && caption[i - 1].isLetterOrNumber()) continue;
      return i;
    }
  return -1;
}

}  // namespace

QString WithoutMnemonic(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

void GiveMenuMnemonics(QMenu& menu) {
  QList<QAction*> items;
  QSet<QChar> used;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || action->text().isEmpty()) continue;
    if (HasItsKey(*action)) {
      if (const QChar own = MnemonicOf(action->text()); !own.isNull()) used.insert(own);
    } else if (HasOwnKey(action->text())) {
      // A caption that names its key keeps it; the automatic keys go round it.
      used.insert(MnemonicOf(action->text()));
      action->setProperty(kMarkedText, action->text());
    } else {
      items << action;
    }
  }
  for (QAction* action : std::as_const(items)) {
    const QString caption = ReadAs(action->text());
    const qsizetype position = FreeLetter(caption, used);
    // A literal '&' of the caption is written "&&" so that it still shows.
    QString marked = caption.left(position < 0 ? caption.size() : position);
    marked.replace(u'&', QStringLiteral("&&"));
    if (position >= 0) {
      used.insert(caption[position].toLower());
      marked += u'&';
    }
    marked += QString(caption.mid(position < 0 ? caption.size() : position)).replace(u'&', QStringLiteral("&&"));
    action->setText(marked);
    action->setProperty(kMarkedText, marked);
  }
}

}  // namespace velmo
