#pragma once
// What a language file says the real main window and its options dialog should show, read from the
// file itself with a plain DOM, each text beside a way to read what the window shows for it.

#include "tests/app/mainwindow/WindowProbe.h"
#include "velmo/app/mainwindow/Main.h"

#include <QDomDocument>
#include <QString>
#include <functional>
#include <vector>

namespace velmo::test {

struct FileText {
  QString where;      // "Velmo/AddFiles/Caption", "PropertiesPopup/Caption", "Velmo/ListView1/Columns/2"
  QString component;  // the component element's Name; empty for a form's own attribute or a variable
  QString expected;   // the file's value
  std::function<QString()> shown;
};

QDomDocument ReadXml(const QString& path);

// Every text of the file's "Velmo" and "PropertiesPopup" mirrors and "XStoredVariables", in document
// order. A component the window lacks or a property with no known display is a test failure.
std::vector<FileText> TextsOfFile(const QDomDocument& file, TVelmoMain& window);

}  // namespace velmo::test
