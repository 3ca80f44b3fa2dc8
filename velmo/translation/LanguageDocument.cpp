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

[[noreturn]] void RefuseSize(const QString& source) {
  throw TranslationError(QStringLiteral("The language file %1 is larger than %2 MB")
                             .arg(source)
                             .arg(kMaxLanguageFileBytes / (1024 * 1024)));
}

}  // namespace

LanguageDocument LanguageDocument::Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TranslationError(QStringLiteral("Cannot read the language file %1: %2")
                               .arg(path, file.errorString()));
  if (file.size() > kMaxLanguageFileBytes) RefuseSize(path);
  // Room for what the file holds and one byte more, which tells a file that grew past the bound.
  return Parse(file.read(qMin(file.size(), kMaxLanguageFileBytes) + 1), path);
}

LanguageDocument LanguageDocument::Parse(const QByteArray& xml, const QString& source) {
  if (xml.size() > kMaxLanguageFileBytes) RefuseSize(source);
  LanguageDocument result;
  // The streaming pass comes first: it bounds the nesting before the DOM builds anything.
  // The DOM reports each element at the position where its start tag ends; so does the reader.
  QXmlStreamReader reader(xml);
  reader.setNamespaceProcessing(false);
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::EndElement) --depth;
    if (token != QXmlStreamReader::StartElement) continue;
    if (++depth > kMaxLanguageFileDepth)
      throw TranslationError(
          QStringLiteral("The language file %1 nests its elements deeper than %2 levels")
              .arg(source)
              .arg(kMaxLanguageFileDepth));
    QStringList names;
    for (const QXmlStreamAttribute& a : reader.attributes()) names << a.qualifiedName().toString();
    result.attributeOrder_.insert(StartTagPosition(reader.lineNumber(), reader.columnNumber()),
                                  names);
  }
  // A text the reader stops on is not well-formed; the DOM says where and why.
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
