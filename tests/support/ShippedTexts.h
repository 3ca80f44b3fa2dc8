#pragma once
// The stored variables of the shipped language files, for tests that check a module's texts are
// translated: each format a language file may replace has its entry, with the same placeholders.

#include <QHash>
#include <QString>
#include <QStringList>

namespace velmo::test {

// The Value of each element inside XStoredVariables of data/languages/<language>.xml, by name.
QHash<QString, QString> ShippedStoredVariables(const QString& language);

// The %1 .. %9 of a format, sorted.
QStringList Placeholders(const QString& format);

}  // namespace velmo::test
