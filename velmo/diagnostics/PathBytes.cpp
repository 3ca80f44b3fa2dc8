#include "velmo/diagnostics/PathBytes.h"

#include <algorithm>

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

// A control character: below U+0020, or U+007F. Shown escaped, since on a terminal or in a line
// it would break the line, act, or vanish.
bool IsControl(char32_t point) { return point < 0x20 || point == 0x7F; }

QString HexEscape(unsigned char byte) { return QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper(); }

bool NoPoint(char32_t) { return false; }

// The text of bytes: valid UTF-8 decoded, and each other byte, and each one of a code point
// escaped(point) holds for, as putInvalid(text, byte) writes it.
template <typename PutInvalid, typename Escaped = bool (*)(char32_t)>
QString Decoded(QByteArrayView bytes, PutInvalid putInvalid, Escaped escaped = NoPoint) {
  QString text;
  text.reserve(bytes.size());
  for (qsizetype at = 0; at < bytes.size();) {
    char32_t point = 0;
    if (const int length = Utf8SequenceAt(bytes, at, point); length && !escaped(point)) {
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
  const bool anyControl = std::any_of(text.begin(), text.end(), [](QChar c) { return IsControl(c.unicode()); });
  if (!anyControl && !HasLoneSurrogate(text)) return text.toString();
  return Decoded(PathBytes(text), [](QString& shown, unsigned char byte) { shown += HexEscape(byte); }, IsControl);
}

QString ShownLines(QStringView text) {
  QString shown;
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = text.indexOf(u'\n', at);
    end = end < 0 ? text.size() : end + 1;
    QStringView line = text.sliced(at, end - at), lineBreak;
    for (const QStringView ending : {QStringView(u"\r\n"), QStringView(u"\n")})
      if (line.endsWith(ending)) {
        lineBreak = line.last(ending.size());
        line.chop(ending.size());
        break;
      }
    shown += ShownText(line);
    shown += lineBreak;
    at = end;
  }
  return shown;
}

}  // namespace velmo
