#pragma once
// A language file as an element tree. The DOM keeps an element's attributes in no particular order,
// so the document also records their order as written: the translator assigns them in that order.
// Names are looked up without regard to case; the first match in document order wins.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace velmo {

// Bounds of a language file, so that no file can stall the window's first showing: the real ones
// are a few KB (the largest shipped one some 30 KB) and a few levels deep.
inline constexpr qsizetype kMaxLanguageFileBytes = 1024 * 1024;
inline constexpr int kMaxLanguageFileDepth = 64;

class LanguageDocument {
 public:
  // Throws TranslationError when the file cannot be read, is not well-formed XML, or exceeds the
  // bounds above (checked before the document is built).
  static LanguageDocument Load(const QString& path);
  // source names the text in error messages.
  static LanguageDocument Parse(const QByteArray& xml, const QString& source);

  QDomElement root() const { return document_.documentElement(); }

  // The element's attributes as (name, value), in document order.
  QList<QPair<QString, QString>> attributes(const QDomElement& element) const;
  std::optional<QString> attribute(const QDomElement& element, const QString& name) const;

 private:
  LanguageDocument() = default;

  QDomDocument document_;
  // Attribute names of each start tag, keyed by the tag's position (line, column) in the text.
  QHash<QPair<int, int>, QStringList> attributeOrder_;
};

// Element children only; text and comments do not count.
QList<QDomElement> ChildElements(const QDomElement& element);
// The first child element whose name equals name without regard to case; null when there is none.
QDomElement ChildNamed(const QDomElement& element, const QString& name);

}  // namespace velmo
