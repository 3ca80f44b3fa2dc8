#include "velmo/engine/CueSheet.h"

#include "velmo/engine/CueSheetText.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace velmo {

bool CueTrack::isAudio() const { return type.compare(u"AUDIO", Qt::CaseInsensitive) == 0; }

const CueIndex* CueTrack::index(int number) const {
  const auto found = std::find_if(indexes.begin(), indexes.end(), [&](const CueIndex& i) { return i.number == number; });
  return found == indexes.end() ? nullptr : &*found;
}

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// One line's words, read from the left. A word that begins with a quote runs to the next quote
// and may hold blanks; CUE has no escapes.
class LineWords {
 public:
  explicit LineWords(QStringView line) : line_(line) {}

  bool atEnd() {
    skipBlanks();
    return at_ >= line_.size();
  }

  // The next word; none at the end of the line or at a quote that is not closed.
  std::optional<QString> word() {
    if (atEnd()) return std::nullopt;
    if (line_[at_] == u'"') {
      const qsizetype close = line_.indexOf(u'"', at_ + 1);
      if (close < 0) return std::nullopt;
      const QString quoted = line_.sliced(at_ + 1, close - at_ - 1).toString();
      at_ = close + 1;
      return quoted;
    }
    const qsizetype from = at_;
    while (at_ < line_.size() && !IsBlank(line_[at_])) ++at_;
    return line_.sliced(from, at_ - from).toString();
  }

  // What is left as one value: a quoted word, or the words as written (blanks inside kept).
  std::optional<QString> value() {
    if (atEnd()) return QString();
    if (line_[at_] == u'"') return word();
    const QString rest = line_.sliced(at_).trimmed().toString();
    at_ = line_.size();
    return rest;
  }

  // FILE's name and type: the type is the last word, the name all before it (quoted or not).
  std::optional<CueFile> file() {
    if (atEnd()) return std::nullopt;
    if (line_[at_] == u'"') {
      const std::optional<QString> name = word();
      if (!name || name->isEmpty()) return std::nullopt;
      const std::optional<QString> type = value();
      return CueFile{*name, type.value_or(QString())};
    }
    const QString rest = line_.sliced(at_).trimmed().toString();
    at_ = line_.size();
    qsizetype blank = rest.size();
    while (blank > 0 && !IsBlank(rest[blank - 1])) --blank;
    if (blank == 0) return CueFile{rest, QString()};
    return CueFile{rest.first(blank).trimmed(), rest.sliced(blank)};
  }

 private:
  void skipBlanks() {
    while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
  }
  QStringView line_;
  qsizetype at_ = 0;
};

// Decimal digits only, at most maxDigits of them; -1 for anything else.
int Number(const std::optional<QString>& text, int maxDigits) {
  if (!text || text->isEmpty() || text->size() > maxDigits) return -1;
  int value = 0;
  for (const QChar c : *text) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// mm:ss:ff in CD frames; minutes may exceed 99 in images longer than a CD.
std::optional<int64_t> CdTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(u':');
  if (parts.size() != 3) return std::nullopt;
  const int minutes = Number(parts[0], 4), seconds = Number(parts[1], 2), frames = Number(parts[2], 2);
  if (minutes < 0 || seconds < 0 || frames < 0 || seconds >= 60 || frames >= kCdFramesPerSecond) return std::nullopt;
  return (int64_t(minutes) * 60 + seconds) * kCdFramesPerSecond + frames;
}

class SheetReader {
 public:
  SheetReader(const QString& path, const CueTexts& texts) : texts_(texts) { sheet_.path = path; }

  Result<CueSheet> read(QString text) {
    // Lines end in CR LF, LF or a lone CR, whatever system wrote the sheet.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    int number = 0;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
      ++number;
      if (std::optional<Failure> failure = readLine(line, number)) return *failure;
    }
    for (const CueTrack& track : sheet_.tracks)
      if (!track.index(1)) return Failure(texts_.trackWithoutStart.arg(sheet_.path, QStringLiteral("%1").arg(track.number, 2, 10, QChar(u'0'))));
    return std::move(sheet_);
  }

 private:
  enum class Fault { None, Unreadable, OutOfPlace };

  std::optional<Failure> readLine(QStringView line, int number) {
    line_ = number;
    LineWords words(line);
    const Fault fault = words.atEnd() ? Fault::None : command(words);
    if (fault == Fault::None) return std::nullopt;
    const QString& format = fault == Fault::Unreadable ? texts_.lineUnreadable : texts_.lineOutOfPlace;
    // One arg call: a later %n must not be found inside the path or the line.
    return Failure(format.arg(sheet_.path, QString::number(number), line.trimmed().left(200).toString()));
  }

  Fault command(LineWords& words) {
    const std::optional<QString> name = words.word();
    if (!name) return Fault::Unreadable;
    const QString command = name->toUpper();
    CueTrack* track = sheet_.tracks.empty() ? nullptr : &sheet_.tracks.back();
    if (command == u"FILE") return file(words);
    if (command == u"TRACK") return startTrack(words);
    if (command == u"INDEX") return track ? index(words, *track) : Fault::OutOfPlace;
    if (command == u"PREGAP" || command == u"POSTGAP") {
      if (!track) return Fault::OutOfPlace;
      const std::optional<int64_t> length = CdTime(words.word());
      if (!length) return Fault::Unreadable;
      (command == u"PREGAP" ? track->pregapCdFrames : track->postgapCdFrames) = *length;
      return Fault::None;
    }
    if (command == u"REM") return remark(words);
    QString* field = textField(command, track);
    if (!field) return Fault::None;  // a command this program has no use for
    const std::optional<QString> value = words.value();
    if (!value) return Fault::Unreadable;
    *field = *value;
    return Fault::None;
  }

  // Where TITLE, PERFORMER, SONGWRITER, ISRC and CATALOG go: the current track's field, or the
  // disc's before the first TRACK. None for other commands and for ISRC outside a track.
  QString* textField(const QString& command, CueTrack* track) {
    if (command == u"TITLE") return track ? &track->title : &sheet_.title;
    if (command == u"PERFORMER") return track ? &track->performer : &sheet_.performer;
    if (command == u"SONGWRITER") return track ? &track->songwriter : &sheet_.songwriter;
    if (command == u"ISRC") return track ? &track->isrc : nullptr;
    if (command == u"CATALOG") return &sheet_.catalog;
    return nullptr;
  }

  Fault remark(LineWords& words) {
    // The disc's remarks come before its tracks; one inside a track must not replace them.
    if (!sheet_.tracks.empty()) return Fault::None;
    const std::optional<QString> key = words.word();
    if (!key) return Fault::Unreadable;
    const QString upper = key->toUpper();
    QString* field = upper == u"DATE"          ? &sheet_.date
                     : upper == u"GENRE"       ? &sheet_.genre
                     : upper == u"DISCNUMBER"  ? &sheet_.discNumber
                     : upper == u"TOTALDISCS"  ? &sheet_.totalDiscs
                     : upper == u"COMMENT"     ? &sheet_.comment
                                               : nullptr;
    // Remarks are free text: one this program does not know may hold anything.
    if (!field) return Fault::None;
    const std::optional<QString> value = words.value();
    if (!value) return Fault::Unreadable;
    *field = *value;
    return Fault::None;
  }

  Fault file(LineWords& words) {
    const std::optional<CueFile> file = words.file();
    if (!file || file->name.isEmpty()) return Fault::Unreadable;
    sheet_.files.push_back(*file);
    return Fault::None;
  }

  Fault startTrack(LineWords& words) {
    const int number = Number(words.word(), 2);
    const std::optional<QString> type = words.word();
    if (number < 1 || !type || type->isEmpty()) return Fault::Unreadable;
    if (sheet_.files.empty()) return Fault::OutOfPlace;
    if (!sheet_.tracks.empty() && number <= sheet_.tracks.back().number) return Fault::OutOfPlace;
    CueTrack track;
    track.number = number;
    track.type = *type;
    track.line = line_;
    sheet_.tracks.push_back(std::move(track));
    return Fault::None;
  }

  Fault index(LineWords& words, CueTrack& track) {
    const int number = Number(words.word(), 2);
    const std::optional<int64_t> time = CdTime(words.word());
    if (number < 0 || !time) return Fault::Unreadable;
    if (!track.indexes.empty() && number <= track.indexes.back().number) return Fault::OutOfPlace;
    const int file = int(sheet_.files.size()) - 1;
    // Within one file times go forward, and no two tracks start at the same time.
    if (file == lastFile_ && (*time < lastCdFrame_ || (number == 1 && *time <= lastStartCdFrame_)))
      return Fault::OutOfPlace;
    if (file != lastFile_) lastStartCdFrame_ = -1;
    lastFile_ = file;
    lastCdFrame_ = *time;
    if (number == 1) lastStartCdFrame_ = *time;
    track.indexes.push_back(CueIndex{number, file, *time});
    return Fault::None;
  }

  const CueTexts& texts_;
  CueSheet sheet_;
  int line_ = 0;  // the line being read
  int lastFile_ = -1;
  int64_t lastCdFrame_ = -1;
  int64_t lastStartCdFrame_ = -1;
};

}  // namespace

Result<CueSheet> ParseCueSheet(const QByteArray& bytes, const QString& path, const CueTexts& texts) {
  return SheetReader(path, texts).read(DecodeCueSheetText(bytes));
}

}  // namespace velmo
