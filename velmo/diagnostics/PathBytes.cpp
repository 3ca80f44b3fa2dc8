#include "velmo/diagnostics/PathBytes.h"

namespace velmo {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at bytes[at] and its code point, or 0 when the byte there
// starts none: overlong forms, surrogates, code points above U+10FFFF and cut sequences are no UTF-8.
int Utf8SequenceAt(QByteArrayView bytes, qsizetype at, char32_t& point) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  int length;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, point = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(QByteArray& bytes, char32_t point) {
  if (point < 0x80) {
    bytes += char(point);
  } else if (point < 0x800) {
    bytes += char(0xC0 | (point >> 6));
    bytes += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    bytes += char(0xE0 | (point >> 12));
    bytes += char(0x80 | ((point >> 6) & 0x3F));
    bytes += char(0x80 | (point & 0x3F));
  } else {
    bytes += char(0xF0 | (point >> 18));
    bytes += char(0x80 | ((point >> 12) & 0x3F));
    bytes += char(0x80 | ((point >> 6) & 0x3F));
    bytes += char(0x80 | (point & 0x3F));
  }
}

bool HasLoneSurrogate(QStringView text) {
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (!text[at].isSurrogate()) continue;
    if (!text[at].isHighSurrogate() || at + 1 == text.size() || !text[at + 1].isLowSurrogate()) return true;
    ++at;
  }
  return false;
}

// The text of bytes: valid UTF-8 decoded, and each other byte as putInvalid(text, byte) writes it.
template <typename PutInvalid>
QString Decoded(QByteArrayView bytes, PutInvalid putInvalid) {
  QString text;
  text.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size();) {
    char32_t point = 0;
    if (const int length = Utf8SequenceAt(bytes, at, point)) {
      text += QStringView(QChar::fromUcs4(point));
      at += length;
    } else {
      putInvalid(text, static_cast<unsigned char>(bytes[at]));
      ++at;
    }
  }
  return text;
}

}  // namespace

QString PathFromBytes(QByteArrayView bytes) {
  return Decoded(bytes, [](QString& path, unsigned char byte) { path += QChar(char16_t(kEscapeBase + byte)); });
}

QByteArray PathBytes(QStringView path) {
  QByteArray bytes;
  bytes.reserve(path.size());
  for (qsizetype at = 0; at < path.size(); ++at) {
    const char16_t unit = path[at].unicode();
    if (IsEscape(unit)) {
      bytes += char(unit - kEscapeBase);
    } else if (QChar::isHighSurrogate(unit) && at + 1 < path.size() && path[at + 1].isLowSurrogate()) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, path[at + 1].unicode()));
      ++at;
    } else {
      AppendUtf8(bytes, unit);  // a lone surrogate of no byte too: what it is, deterministically
    }
  }
  return bytes;
}

QStringList PathsOfLines(QByteArray bytes) {
  QStringList paths;
  for (const QByteArray& line : bytes.replace("\r\n", "\n").replace('\r', '\n').split('\n'))
    if (!line.isEmpty()) paths << PathFromBytes(line);
  return paths;
}

QString ShownText(QStringView text) {
  if (!HasLoneSurrogate(text)) return text.toString();
  return Decoded(PathBytes(text), [](QString& shown, unsigned char byte) {
    shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
  });
}

}  // namespace velmo
