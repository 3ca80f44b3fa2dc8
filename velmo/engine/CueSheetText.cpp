#include "velmo/engine/CueSheetText.h"

#include <QStringDecoder>

namespace velmo {

namespace {

QString DecodeAs(QStringConverter::Encoding encoding, QByteArrayView bytes) {
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  return decoder(bytes);
}

// Qt reaches Windows-1252 through ICU; a Qt built without it decodes as Latin-1, which differs
// only in the printable characters Windows puts at 0x80-0x9F.
QString DecodeWindows1252(QByteArrayView bytes) {
  QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return DecodeAs(QStringConverter::Latin1, bytes);
  return decoder(bytes);
}

}  // namespace

QString DecodeCueSheetText(const QByteArray& bytes) {
  const QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) return DecodeAs(QStringConverter::Utf8, view.sliced(3));
  if (view.startsWith("\xFF\xFE")) return DecodeAs(QStringConverter::Utf16LE, view.sliced(2));
  if (view.startsWith("\xFE\xFF")) return DecodeAs(QStringConverter::Utf16BE, view.sliced(2));
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(view);
  return utf8.hasError() ? DecodeWindows1252(view) : text;
}

}  // namespace velmo
