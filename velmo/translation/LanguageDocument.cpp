#include "velmo/translation/LanguageDocument.h"

#include "velmo/translation/TranslationError.h"

#include <QDomNamedNodeMap>
#include <QFile>
#include <QXmlStreamReader>

namespace velmo {
namespace {

QPair<int, int> StartTagPosition(qint64 line, qint64 column) {
  return {int(line), int(column)};
}

}  // namespace

LanguageDocument LanguageDocument::Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TranslationError(QStringLiteral("Cannot read the language file %1: %2")
                               .arg(path, file.errorString()));
  return Parse(file.readAll(), path);
}

LanguageDocument LanguageDocument::Parse(const QByteArray& xml, const QString& source) {
  LanguageDocument result;
  QString error;
  int line = 0;
  int column = 0;
  if (!result.document_.setContent(xml, /*namespaceProcessing=*/false, &error, &line, &column))
    throw TranslationError(QStringLiteral("The language file %1 is not well-formed XML: %2 "
                                          "(line %3, column %4)")
                               .arg(source, error)
                               .arg(line)
                               .arg(column));
  if (result.root().isNull())
    throw TranslationError(QStringLiteral("The language file %1 has no root element").arg(source));

  // The DOM reports each element at the position where its start tag ends; so does the reader.
  QXmlStreamReader reader(xml);
  reader.setNamespaceProcessing(false);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    QStringList names;
    for (const QXmlStreamAttribute& a : reader.attributes()) names << a.qualifiedName().toString();
    result.attributeOrder_.insert(StartTagPosition(reader.lineNumber(), reader.columnNumber()),
                                  names);
  }
  return result;
}

QList<QPair<QString, QString>> LanguageDocument::attributes(const QDomElement& element) const {
  QList<QPair<QString, QString>> result;
  const QDomNamedNodeMap map = element.attributes();
  const QStringList order =
      attributeOrder_.value(StartTagPosition(element.lineNumber(), element.columnNumber()));
  for (const QString& name : order)
    if (element.hasAttribute(name)) result.append({name, element.attribute(name)});
  // Attributes the recorded order misses (none for a parsed file) follow in the DOM's order.
  if (result.size() != map.count()) {
    for (int i = 0; i < map.count(); ++i) {
      const QDomAttr a = map.item(i).toAttr();
      if (!order.contains(a.name())) result.append({a.name(), a.value()});
    }
  }
  return result;
}

std::optional<QString> LanguageDocument::attribute(const QDomElement& element,
                                                   const QString& name) const {
  for (const auto& [attributeName, value] : attributes(element))
    if (attributeName.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

QList<QDomElement> ChildElements(const QDomElement& element) {
  QList<QDomElement> result;
  for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
    result.append(c);
  return result;
}

QDomElement ChildNamed(const QDomElement& element, const QString& name) {
  for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
    if (c.tagName().compare(name, Qt::CaseInsensitive) == 0) return c;
  return {};
}

}  // namespace velmo
