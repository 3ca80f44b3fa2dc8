#include "velmo/app/core/RunLineLanguage.h"

#include "velmo/diagnostics/LanguageChoice.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace velmo {
namespace {

// Moves the reader into the first child element named name of the element it is in; false when
// there is none.
bool EnterChild(QXmlStreamReader& reader, QStringView name) {
  while (reader.readNextStartElement()) {
    if (reader.name() == name) return true;
    reader.skipCurrentElement();
  }
  return false;
}

// The "Value" of each child of <root>/Velmo/XStoredVariables, by the child's name; the first of a
// name counts, as in the window. Empty for a file that is not well-formed, which the window does not
// apply either.
QHash<QString, QString> StoredVariables(QFile& file) {
  QHash<QString, QString> values;
  QXmlStreamReader reader(&file);
  if (reader.readNextStartElement() && EnterChild(reader, u"Velmo") && EnterChild(reader, u"XStoredVariables")) {
    while (reader.readNextStartElement()) {
      const QString name = reader.name().toString();
      if (reader.attributes().hasAttribute(QStringLiteral("Value")) && !values.contains(name))
        values.insert(name, reader.attributes().value(QStringLiteral("Value")).toString());
      reader.skipCurrentElement();
    }
  }
  // The rest of the file is read too, so a fault anywhere in it counts.
  while (!reader.atEnd()) reader.readNext();
  if (reader.hasError()) return {};
  return values;
}

}  // namespace

RunLineTexts RunLineTextsOfUserLanguage() { return RunLineTextsFrom(ChosenLanguageFile()); }

RunLineTexts RunLineTextsFrom(const QString& path) {
  RunLineTexts texts;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return texts;
  const QHash<QString, QString> values = StoredVariables(file);
  for (const auto& [name, text] : NamedTexts(texts))
    if (const auto found = values.constFind(name); found != values.cend()) *text = *found;
  return texts;
}

}  // namespace velmo
