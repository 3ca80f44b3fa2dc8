#include "velmo/run/SafeNames.h"

#include "velmo/engine/PathParts.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace velmo {
namespace {

bool RefusedByDevices(QChar c) {
  static const QString kRefused = QStringLiteral("<>:\"/\\|?*");
  return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) || kRefused.contains(c);
}

void DropTrailingDotsAndSpaces(QString& name) {
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9: the part before the first dot, in any letter case.
bool IsReservedDeviceName(const QString& name) {
  const QString base = name.left(name.indexOf(u'.')).trimmed().toUpper();
  static const QStringList kReserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
  if (kReserved.contains(base)) return true;
  return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) && base[3] >= u'1' &&
         base[3] <= u'9';
}

// Letters that no decomposition turns into ASCII.
const std::pair<char16_t, const char*> kSpeltOut[] = {
    {u'ß', "ss"}, {u'Æ', "AE"}, {u'æ', "ae"}, {u'Ø', "O"},  {u'ø', "o"},  {u'Œ', "OE"}, {u'œ', "oe"},
    {u'Þ', "TH"}, {u'þ', "th"}, {u'Ð', "D"},  {u'ð', "d"},  {u'Đ', "D"},  {u'đ', "d"},  {u'Ł', "L"},
    {u'ł', "l"},  {u'ı', "i"},  {u'Ħ', "H"},  {u'ħ', "h"},  {u'ŋ', "ng"}, {u'Ŋ', "NG"}, {u'ẞ', "SS"},
};

}  // namespace

QString DeviceSafeName(const QString& name, int maxBytes) {
  QString safe = name;
  for (qsizetype i = 0; i < safe.size(); ++i) {
    if (safe[i].isHighSurrogate() && i + 1 < safe.size() && safe[i + 1].isLowSurrogate()) {
      ++i;  // one character
      continue;
    }
    // A lone surrogate is a byte of a name that is no UTF-8: no device stores it.
    if (RefusedByDevices(safe[i]) || safe[i].isSurrogate()) safe[i] = u'_';
  }
  DropTrailingDotsAndSpaces(safe);
  if (IsReservedDeviceName(safe)) {
    const qsizetype dot = safe.indexOf(u'.');
    safe.insert(dot < 0 ? safe.size() : dot, u'_');
  }
  // 255 bytes of UTF-8 are never more than 255 UTF-16 units, so the byte cut keeps both limits.
  safe = CutToBytes(safe, std::min(maxBytes, kMaxNameBytes));
  DropTrailingDotsAndSpaces(safe);
  return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString AsciiName(const QString& name) {
  QString ascii;
  ascii.reserve(name.size());
  // Compatibility decomposition: "é" is "e" and an accent, "ﬁ" is "fi", "①" is "1".
  const QString decomposed = name.normalized(QString::NormalizationForm_KD);
  for (qsizetype i = 0; i < decomposed.size(); ++i) {
    const QChar c = decomposed[i];
    if (c.unicode() < 0x80) {
      ascii += c;
      continue;
    }
    if (c.category() == QChar::Mark_NonSpacing) continue;
    const char* spelt = nullptr;
    for (const auto& [letter, text] : kSpeltOut)
      if (c.unicode() == letter) spelt = text;
    if (spelt) {
      ascii += QLatin1String(spelt);
      continue;
    }
    if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) ++i;
    ascii += u'_';
  }
  return ascii;
}

}  // namespace velmo
