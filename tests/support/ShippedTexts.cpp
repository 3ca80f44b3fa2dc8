/*
 * Reads a language file's stored variables from the source tree and extracts a format's
 * placeholders, so that tests can compare a translation with the built-in text.
 */
#include "tests/support/ShippedTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace velmo::test {

QHash<QString, QString> ShippedStoredVariables(const QString& language) {
  QFile file(QStringLiteral(VELMO_SOURCE_DIR "/data/languages/%1.xml").arg(language));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QXmlStreamReader xml(&file);
  QHash<QString, QString> variables;
  bool inside = false;
  while (!xml.atEnd()) {
    xml.readNext();
    // The order of the branches keeps the XStoredVariables element itself out of the result. A
    // name that occurs twice keeps its last value.
    if (xml.isStartElement() && xml.name() == u"XStoredVariables") inside = true;
    else if (xml.isEndElement() && xml.name() == u"XStoredVariables") inside = false;
    else if (inside && xml.isStartElement()) variables.insert(xml.name().toString(), xml.attributes().value("Value").toString());
  }
  EXPECT_FALSE(xml.hasError());
  return variables;
}

QStringList Placeholders(const QString& format) {
  QStringList found;
  // Repeats are kept, and sorting lets a translation reorder: "%2 %1 %1" gives %1, %1, %2.
  for (const QRegularExpressionMatch& m : QRegularExpression("%[1-9]").globalMatch(format)) found << m.captured();
  found.sort();
  return found;
}

}  // namespace velmo::test
