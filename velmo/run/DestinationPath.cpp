#include "velmo/run/DestinationPath.h"

#include "velmo/engine/PathParts.h"
#include "velmo/run/SafeNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace velmo {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

// "/" becomes "", so that appending '/' and a name gives "/a.mp3" rather than "//a.mp3".
QString WithoutTrailingSlashes(QString folder) {
  while (folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// The name without its extension (from its last dot), as the default ".mp3" name replaces it.
QString BaseNameOf(const QString& fileName) {
  // Only the last extension goes: "a.b.wav" gives "a.b".
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot >= 0 ? fileName.left(dot) : fileName;
}

// The source's folders below its root; empty when it sits in the root itself or not below it.
QString FoldersBelowRoot(const QString& source, const QString& root) {
  // Both paths are cleaned first, because the prefix test below compares plain text and a doubled
  // slash or ".." would upset it.
  const QString folder = FolderOf(QDir::cleanPath(source));
  const QString top = WithoutTrailingSlashes(QDir::cleanPath(root));
  // The slash test stops a sibling from matching: for root "/m/a", the folder "/m/ab" starts with
  // the same text but has 'b' at that place. "/m/a/cd1" gives "cd1". The size test comes first to
  // keep the index in range.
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
  // isDigit also accepts digits of other scripts, so the code limit keeps this to 0-9.
  qsizetype n = 0;
  while (n < text.size() && text[n].isDigit() && text[n].unicode() < 0x80) ++n;
  return text.left(n);
}

QString WithoutLeadingZeros(const QString& digits) {
  // Stops before the last digit, so "007" gives "7" and "000" gives "0", not an empty text.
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
  // Padding never shortens: "7" becomes "07", "012" becomes "12" and "100" stays "100".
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
    // The neighbours must not be digits, so a longer run is not cut up: "20010503" has no run of
    // exactly four and is returned whole.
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
                                         {"year", true},   {"genre", true},       {"filename", false},
                                         {"folder", false}};

// Stands between the folders <folder> gives inside one part of the pattern; values have no control
// characters, so none of them holds it.
constexpr QChar kFolderBreak = QChar(0);

// What the source's naming reads besides its tags.
struct SourceNames {
  QString baseName;  // the file name without its extension
  QString folders;   // the folders below its root, "/" between them; empty in the root itself
};

QString FoldersValue(const QString& folders) {
  QStringList names = folders.split(u'/', Qt::SkipEmptyParts);
  for (QString& name : names) name = CleanValue(name);
  return names.join(kFolderBreak);
}

std::optional<QString> PlaceholderValue(const QString& name, const SourceTags& tags, const SourceNames& source) {
  const QString& baseName = source.baseName;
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
  if (name == u"folder") return FoldersValue(source.folders);
  return std::nullopt;
}

// One part of the pattern with its placeholders replaced (an unknown one stays as written): one
// name, or several where <folder> gives more than one folder.
QStringList Expand(const QString& part, const SourceTags& tags, const SourceNames& source) {
  QString out;
  qsizetype i = 0;
  while (i < part.size()) {
    const qsizetype close = part[i] == u'<' ? part.indexOf(u'>', i + 1) : -1;
    if (close > i) {
      if (const auto value = PlaceholderValue(part.mid(i + 1, close - i - 1).toLower(), tags, source)) {
        out += *value;
        i = close + 1;
        continue;
      }
    }
    out += part[i++];
  }
  return out.split(kFolderBreak, Qt::SkipEmptyParts);
}

// A name below the destination as the choices want it: in ASCII, safe for every device, within
// maxBytes. Spelling out comes before the cut, as it lengthens a name.
QString ChosenName(QString name, const NamingChoices& choices, int maxBytes) {
  if (choices.asciiNames) name = AsciiName(name);
  return choices.safeNames ? DeviceSafeName(name, maxBytes) : CutToBytes(name, maxBytes);
}

// A name made from the pattern: as chosen, and not hidden, not "." or "..", not empty.
QString PatternName(const QString& text, const NamingChoices& choices, int maxBytes) {
  QString name = ChosenName(text, choices, maxBytes);
  qsizetype dots = 0;
  while (dots < name.size() && name[dots] == u'.') ++dots;
  name.remove(0, dots);
  return name.isEmpty() ? QStringLiteral("_") : name;
}

// The file name's room before its ".mp3".
int MaxStemBytes() { return kMaxNameBytes - int(kMp3Extension.size()); }

}  // namespace

bool PatternNeedsTags(const QString& pattern) {
  const QString lower = pattern.toLower();
  // The brackets are part of the search, so "<album>" is not found inside "<albumartist>", nor in
  // plain text.
  for (const Placeholder& p : kPlaceholders)
    if (p.fromTags && lower.contains(u'<' + QLatin1String(p.name) + u'>')) return true;
  return false;
}

std::optional<QString> UnknownPlaceholder(const QString& pattern) {
  static const QRegularExpression placeholder(QStringLiteral("<([^<>/]*)>"));
  for (const QRegularExpressionMatch& match : placeholder.globalMatch(pattern)) {
    const QString name = match.captured(1).toLower();
    const bool known = std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders),
                                   [&name](const Placeholder& p) { return name == QLatin1String(p.name); });
    if (!known) return match.captured(0);
  }
  return std::nullopt;
}

Result<> CheckPattern(const QString& pattern) {
  if (const std::optional<QString> unknown = UnknownPlaceholder(pattern))
    return Failure(kUnknownPlaceholderText.arg(*unknown, PlaceholderList()));
  return {};
}

QString PlaceholderList() {
  QStringList names;
  for (const Placeholder& p : kPlaceholders) names << u'<' + QLatin1String(p.name) + u'>';
  return names.join(u' ');
}

QString ResultPath(const QString& source, const QString& root, const NamingChoices& choices,
                   const SourceTags& tags) {
  const bool toDestination = !choices.destinationFolder.isEmpty();
  const bool byPattern = !choices.namePattern.isEmpty();
  // Without its trailing slash: the names below are added with theirs.
  QString path = WithoutTrailingSlashes(toDestination ? choices.destinationFolder : FolderOf(source));
  const SourceNames names{BaseNameOf(FileNameOf(source)), root.isEmpty() ? QString() : FoldersBelowRoot(source, root)};
  // A pattern gives the whole path below the destination; its <folder> is the tree when wanted.
  if (toDestination && choices.keepTree && !byPattern)
    for (const QString& folder : names.folders.split(u'/', Qt::SkipEmptyParts))
      path += u'/' + ChosenName(folder, choices, kMaxNameBytes);
  if (!byPattern) return path + u'/' + ChosenName(names.baseName, choices, MaxStemBytes()) + kMp3Extension;

  QString pattern = choices.namePattern;
  if (pattern.endsWith(kMp3Extension, Qt::CaseInsensitive)) pattern.chop(kMp3Extension.size());  // ".mp3" is added anyway
  QStringList parts;
  for (const QString& part : pattern.split(u'/', Qt::SkipEmptyParts)) parts << Expand(part, tags, names);
  if (parts.isEmpty()) parts << CleanValue(names.baseName);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    path += u'/' + (last ? PatternName(parts[i], choices, MaxStemBytes()) + kMp3Extension
                         : PatternName(parts[i], choices, kMaxNameBytes));
  }
  return path;
}

}  // namespace velmo
