#pragma once
// The file-level attributes of the header: "Duration" (QWORD, 100-ns units) and the text
// attributes under their ASF names ("Title", "Author", "WM/AlbumTitle", ...), as UTF-16 with a
// terminating NUL.

#include "platform/wmf/WmTypes.h"

#include <map>
#include <string>
#include <vector>

struct AVFormatContext;

namespace wmf {

struct Attribute {
  WMT_ATTR_DATATYPE type;
  std::vector<BYTE> value;
};

class HeaderAttributes {
 public:
  void readFrom(const AVFormatContext* format);
  // Null when the file has no attribute of that name (names match exactly).
  const Attribute* find(const std::u16string& name) const;
  // "Duration" as a number.
  QWORD duration() const { return duration_; }

 private:
  std::map<std::u16string, Attribute> attributes_;
  QWORD duration_ = 0;
};

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const char* text);

}  // namespace wmf
