#include "velmo/tags/RiffInfoText.h"

#include "velmo/tags/TagText.h"

#include <QStringDecoder>
#include <mutex>
#include <taglib/infotag.h>

namespace velmo {
namespace {

class RiffInfoStringHandler final : public TagLib::RIFF::Info::StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    return ToTagLib(DecodeRiffInfoText(QByteArray(data.data(), qsizetype(data.size()))));
  }
  // Never used for reading; what TagLib would write, it writes as UTF-8.
  TagLib::ByteVector render(const TagLib::String& s) const override { return s.data(TagLib::String::UTF8); }
};

}  // namespace

QString DecodeRiffInfoText(const QByteArray& bytes) {
  // Chunks are padded with NULs to an even length.
  QByteArray text = bytes;
  const qsizetype end = text.indexOf('\0');
  if (end >= 0) text.truncate(end);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8.decode(text);
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text);
}

void UseRiffInfoTextDecoding() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const RiffInfoStringHandler handler;
    TagLib::RIFF::Info::Tag::setStringHandler(&handler);
  });
}

}  // namespace velmo
