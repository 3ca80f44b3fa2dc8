#include "velmo/run/DestinationPath.h"

#include "velmo/engine/PathParts.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace velmo {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

QString WithoutTrailingSlashes(QString folder) {
  while (folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// The name without its extension (from its last dot), as the default ".mp3" name replaces it.
QString BaseNameOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot >= 0 ? fileName.left(dot) : fileName;
}

// The source's folders below its root; empty when it sits in the root itself or not below it.
QString FoldersBelowRoot(const QString& source, const QString& root) {
  const QString folder = FolderOf(QDir::cleanPath(source));
  const QString top = WithoutTrailingSlashes(QDir::cleanPath(root));
  if (folder.size() > top.size() && folder.startsWith(top) && folder[top.size()] == u'/')
    return folder.mid(top.size() + 1);
  return QString();
}

bool IsControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); }

// A tag value as text of one name: no folder separator, no control character.
QString CleanValue(const QString& value) {
  QString text = value.trimmed();
  for (QChar& c : text)
    if (c == u'/' || IsControl(c)) c = u'_';
  return text;
}

QString LeadingDigits(const QString& text) {
  qsizetype n = 0;
  while (n < text.size() && text[n].isDigit() && text[n].unicode() < 0x80) ++n;
  return text.left(n);
}

QString WithoutLeadingZeros(const QString& digits) {
  qsizetype n = 0;
  while (n + 1 < digits.size() && digits[n] == u'0') ++n;
  return digits.mid(n);
}

// "3/12" -> "03"; a value that starts with no number is kept as it stands.
QString TrackText(const QString& track) {
  const QString text = track.trimmed();
  if (text.isEmpty()) return QStringLiteral("00");
  const QString digits = LeadingDigits(text);
  if (digits.isEmpty()) return CleanValue(text);
  return WithoutLeadingZeros(digits).rightJustified(2, u'0');
}

// "1/2" -> "1".
QString DiscText(const QString& disc) {
  const QString text = disc.trimmed();
  if (text.isEmpty()) return kUnknown;
  const QString digits = LeadingDigits(text);
  return digits.isEmpty() ? CleanValue(text) : WithoutLeadingZeros(digits);
}

// The first four digits in a row of a date ("2001-05-03", "May 2001"); else the date as it stands.
QString YearText(const QString& date) {
  const QString text = date.trimmed();
  if (text.isEmpty()) return kUnknown;
  for (qsizetype i = 0; i + 4 <= text.size(); ++i) {
    const QString digits = LeadingDigits(text.mid(i, 4));
    if (digits.size() == 4 && (i == 0 || !text[i - 1].isDigit()) &&
        (i + 4 == text.size() || !text[i + 4].isDigit()))
      return digits;
  }
  return CleanValue(text);
}

QString OrUnknown(const QString& value) {
  const QString text = CleanValue(value);
  return text.isEmpty() ? kUnknown : text;
}

struct Placeholder {
  const char* name;
  bool fromTags;
};
constexpr Placeholder kPlaceholders[] = {{"artist", true}, {"albumartist", true}, {"album", true},
                                         {"title", true},  {"track", true},       {"disc", true},
                                         {"year", true},   {"genre", true},       {"filename", false}};

std::optional<QString> PlaceholderValue(const QString& name, const SourceTags& tags, const QString& baseName) {
  if (name == u"artist") return OrUnknown(tags.artist);
  if (name == u"albumartist") return OrUnknown(tags.albumArtist.trimmed().isEmpty() ? tags.artist : tags.albumArtist);
  if (name == u"album") return OrUnknown(tags.album);
  if (name == u"title") {
    const QString title = CleanValue(tags.title);
    return title.isEmpty() ? CleanValue(baseName) : title;
  }
  if (name == u"track") return TrackText(tags.track);
  if (name == u"disc") return DiscText(tags.disc);
  if (name == u"year") return YearText(tags.date);
  if (name == u"genre") return OrUnknown(tags.genre);
  if (name == u"filename") return CleanValue(baseName);
  return std::nullopt;
}

// One name of the pattern with its placeholders replaced; an unknown one stays as written.
QString Expand(const QString& part, const SourceTags& tags, const QString& baseName) {
  QString out;
  qsizetype i = 0;
  while (i < part.size()) {
    const qsizetype close = part[i] == u'<' ? part.indexOf(u'>', i + 1) : -1;
    if (close > i) {
      if (const auto value = PlaceholderValue(part.mid(i + 1, close - i - 1).toLower(), tags, baseName)) {
        out += *value;
        i = close + 1;
        continue;
      }
    }
    out += part[i++];
  }
  return out;
}

// A name made from the pattern: not hidden, not "." or "..", not empty, within the name limit.
QString SafeName(QString name, int maxBytes) {
  qsizetype dots = 0;
  while (dots < name.size() && name[dots] == u'.') ++dots;
  name.remove(0, dots);
  if (name.isEmpty()) name = QStringLiteral("_");
  return CutToBytes(name, maxBytes);
}

QString FileNameWithMp3(const QString& stem) {
  return CutToBytes(stem, kMaxNameBytes - int(kMp3Extension.size())) + kMp3Extension;
}

}  // namespace

QString CutToBytes(const QString& name, int maxBytes) {
  int bytes = 0;
  qsizetype i = 0;
  while (i < name.size()) {
    const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(name[i], name[i + 1]) : name[i].unicode();
    const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + width > maxBytes) break;
    bytes += width;
    i += pair ? 2 : 1;
  }
  return name.left(i);
}

bool PatternNeedsTags(const QString& pattern) {
  const QString lower = pattern.toLower();
  for (const Placeholder& p : kPlaceholders)
    if (p.fromTags && lower.contains(u'<' + QLatin1String(p.name) + u'>')) return true;
  return false;
}

QString ResultPath(const QString& source, const QString& root, const NamingChoices& choices,
                   const SourceTags& tags) {
  const bool toDestination = !choices.destinationFolder.isEmpty();
  // Without its trailing slash: the names below are added with theirs.
  QString path = WithoutTrailingSlashes(toDestination ? choices.destinationFolder : FolderOf(source));
  if (toDestination && choices.keepTree && !root.isEmpty()) {
    const QString below = FoldersBelowRoot(source, root);
    if (!below.isEmpty()) path += u'/' + below;
  }

  const QString fileName = FileNameOf(source);
  const QString baseName = BaseNameOf(fileName);
  if (choices.namePattern.isEmpty()) return path + u'/' + FileNameWithMp3(baseName);

  QString pattern = choices.namePattern;
  if (pattern.endsWith(kMp3Extension, Qt::CaseInsensitive)) pattern.chop(kMp3Extension.size());  // ".mp3" is added anyway
  QStringList parts = pattern.split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) parts << QStringLiteral("<filename>");
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString name = Expand(parts[i], tags, baseName);
    const bool last = i + 1 == parts.size();
    path += u'/' + (last ? FileNameWithMp3(SafeName(name, kMaxNameBytes)) : SafeName(name, kMaxNameBytes));
  }
  return path;
}

}  // namespace velmo
