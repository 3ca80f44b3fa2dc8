#pragma once
// Text between Qt and TagLib, which keeps its own string type.

#include <QString>
#include <taglib/tstring.h>

namespace velmo {

inline TagLib::String ToTagLib(const QString& text) {
  return TagLib::String(text.toUtf8().toStdString(), TagLib::String::UTF8);
}

inline QString FromTagLib(const TagLib::String& text) {
  return QString::fromStdString(text.to8Bit(true));
}

}  // namespace velmo
