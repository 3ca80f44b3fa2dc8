#include "velmo/engine/SourceReaders.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/Wildcard.h"
#include "velmo/engine/CafChunks.h"
#include "velmo/engine/PathParts.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/FfmpegSource.h"
#include "velmo/engine/FlacCueSheet.h"
#include "velmo/engine/OggCheck.h"
#include "velmo/engine/SoundFileSource.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

// Other names of formats in libsndfile's list, each after the extension that list gives.
struct Alias {
  const char* listed;
  const char* other;
};
constexpr Alias kAliases[] = {
    {"aiff", "aif"}, {"aiff", "aifc"}, {"au", "snd"}, {"mat", "mat4"}, {"mat", "mat5"}, {"oga", "ogg"},
};

QStringList ReadMajorFormatExtensions() {
  QStringList extensions;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
    const QString extension = QString::fromLatin1(info.extension).toLower();
    if (extension.isEmpty() || extension == QLatin1String("mp3") || extensions.contains(extension)) continue;
    extensions << extension;
    for (const Alias& alias : kAliases)
      if (extension == QLatin1String(alias.listed)) extensions << QString::fromLatin1(alias.other);
  }
  extensions.removeDuplicates();
  return extensions;
}

QStringList SoundFileExtensions() {
  static const QStringList extensions = ReadMajorFormatExtensions();
  return extensions;
}

const QString kWmaExtension = QStringLiteral("wma");
const QString kCueSheetPattern = QStringLiteral("*.cue");

// The names of what FFmpeg reads beyond libsndfile's formats: MP4/M4A (AAC, ALAC), Monkey's Audio,
// WavPack, TTA, TAK, Musepack, Matroska and WebM, Opus, DSD, MPEG audio layer II, AC-3, E-AC-3 and
// DTS. The content decides which reader takes a file; these only let scans and the dialog find it.
constexpr const char* kFfmpegExtensions[] = {"m4a", "m4b", "mp4", "aac", "ape", "wv", "tta", "tak", "mpc",
                                             "mka", "webm", "opus", "dsf", "dff", "mp2", "ac3", "eac3", "dts"};

QStringList FfmpegExtensions(const QStringList& taken) {
  QStringList extensions;
  for (const char* extension : kFfmpegExtensions)
    if (!taken.contains(QLatin1String(extension))) extensions << QString::fromLatin1(extension);
  return extensions;
}

// The first bytes of libsndfile's own containers. A file that begins so and that libsndfile
// cannot open is a damaged one of its formats, which no other reader gets to guess at (ALAC in CAF
// aside, which libsndfile here cannot decode: see HoldsAlacInCaf).
// (W64 starts with its lower-case "riff" GUID, AU may be little-endian, PAF either way round.)
constexpr const char* kSoundFileHeads[] = {"fLaC", "RIFF", "RIFX", "RF64", "BW64", "FORM", ".snd", "dns.",
                                           "caff", "riff", "NIST", "Creative", "2BIT", "MATL", " paf", "fap ",
                                           "ALaw"};

// Whether libsndfile opened the file and reads it as it plays. Its MPEG audio (layers I to III)
// comes with an estimated length and without the encoder's delay and padding removed, which
// FFmpeg's decode removes: MPEG audio is FFmpeg's whenever FFmpeg reads it.
bool ReadsExactly(const SoundFile& file) {
  return file.isOpen() && (file.info().format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

bool IsSoundFileHead(const QByteArray& head) {
  return std::any_of(std::begin(kSoundFileHeads), std::end(kSoundFileHeads),
                     [&head](const char* start) { return head.startsWith(start); });
}

// Every ASF file (WMA among them) starts with the header object's GUID.
constexpr unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The first bytes of a regular file; nothing when it is no regular file or cannot be read. Opened
// without blocking, so a FIFO put at the name is never waited on.
std::optional<QByteArray> ReadHead(const QString& path, qsizetype size) {
  const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<QByteArray> head;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    QByteArray bytes(size, '\0');
    ssize_t got;
    do got = ::read(fd, bytes.data(), size_t(size));
    while (got < 0 && errno == EINTR);
    if (got >= 0) head = bytes.left(got);
  }
  ::close(fd);
  return head;
}

// What shows(fd) says of the regular file at path, opened for it; false when it cannot be opened.
bool ContentShows(const QString& path, bool (*shows)(int fd)) {
  const Result<int> fd = OpenRegularFile(path);
  if (!fd) return false;
  const bool shown = shows(*fd);
  ::close(*fd);
  return shown;
}

// Whether the file is a chained Ogg stream (OggCheck), which libsndfile ends with its first link.
bool IsChainedOgg(const QString& path, const QByteArray& head) {
  return head.startsWith("OggS") && ContentShows(path, IsChainedOggStream);
}

// Whether the file is a CAF holding ALAC, which libsndfile here cannot decode and FFmpeg can. Every
// other CAF stays libsndfile's: one it refuses is a damaged file of its own.
bool HoldsAlacInCaf(const QString& path, const QByteArray& head) {
  return head.startsWith("caff") && ContentShows(path, IsAlacInCaf);
}

bool IsAsfHead(const QByteArray& head) {
  return head.size() >= qsizetype(sizeof kAsfHeaderGuid) &&
         std::memcmp(head.constData(), kAsfHeaderGuid, sizeof kAsfHeaderGuid) == 0;
}

// Whether the file's name is one the WMA reader takes, in any letter case.
bool NameHintsWma(const QString& path) {
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  return MatchesScanPattern(QStringLiteral("*.") + kWmaExtension, name);
}

// The open dialog's fixed filters: description and masks.
struct FileFilter {
  const char* description;
  const char* masks;
};
constexpr FileFilter kFileFilters[] = {
    {"WAV files (*.wav)", "*.wav"},
    {"AIFF (*.aiff)", "*.aiff"},
    {"AIFC (*.aifc)", "*.aifc"},
    {"NeXT (*.snd;*.au)", "*.snd;*.au"},
    {"RAW (*.RAW)", "*.raw"},
    {"Paris Audio File (PAF)", "*.paf"},
    {"Spherenist WAV (*.wav)", "*.wav"},
    {"Creative (*.voc)", "*.voc"},
    {"Sound Forge (*.w64)", "*.w64"},
    {"GNU Octave 2.0 (*.mat4)", "*.mat4"},
    {"GNU Octave 2.1 (*.mat5)", "*.mat5"},
    {"Portable Voice Format (*.PVF)", "*.pvf"},
    {"HMM Toolkit", "*.htk"},
    {"Windows Media Audio (*.wma)", "*.wma"},
    {"All files (*.*)", "*.*"},
};

// "Description (mask mask)" as the dialog reads it. A description that already names its masks
// keeps its text; "*.*" means every file here, names without a dot included.
QString DialogFilter(const FileFilter& filter) {
  const QString description = QString::fromUtf8(filter.description);
  QString masks = QString::fromUtf8(filter.masks);
  masks.replace(u';', u' ');
  if (masks == QLatin1String("*.*")) masks = QStringLiteral("*");
  const QString named = QStringLiteral("(%1)").arg(QString::fromUtf8(filter.masks));
  if (description.endsWith(named, Qt::CaseInsensitive))
    return description.left(description.size() - named.size()) + u'(' + masks + u')';
  return description + QStringLiteral(" (") + masks + u')';
}

// FFmpeg's, opened already; when FFmpeg cannot open it, opening it again gives FFmpeg's reason.
SourceChoice FfmpegChoice(const QString& path) {
  Result<std::unique_ptr<FfmpegSource>> ffmpeg = FfmpegSource::Open(path);
  return {SourceReaderKind::Ffmpeg, ffmpeg ? std::move(*ffmpeg) : nullptr};
}

}  // namespace

SourceChoice ChooseSource(const QString& path, bool wmaAvailable) {
  const std::optional<QByteArray> head = ReadHead(path, sizeof kAsfHeaderGuid);
  if (!head) return {wmaAvailable && NameHintsWma(path) ? SourceReaderKind::Wma : SourceReaderKind::SoundFile, nullptr};
  if (IsAsfHead(*head)) return {wmaAvailable ? SourceReaderKind::Wma : SourceReaderKind::SoundFile, nullptr};
  // A chained Ogg file is FFmpeg's, which decodes every link; when FFmpeg cannot open it, the job
  // fails with FFmpeg's reason rather than make an MP3 of the first link alone.
  if (IsChainedOgg(path, *head)) return FfmpegChoice(path);
  if (ReadsExactly(SoundFile(path))) return {SourceReaderKind::SoundFile, nullptr};
  // ALAC in CAF is FFmpeg's to read or to refuse with its reason; a cut one, its packet table lost
  // with the end, FFmpeg does not open.
  if (HoldsAlacInCaf(path, *head)) return FfmpegChoice(path);
  // A WMA name on what no reader opens is the WMA reader's to refuse.
  if (wmaAvailable && NameHintsWma(path)) return {SourceReaderKind::Wma, nullptr};
  if (!IsSoundFileHead(*head))
    if (Result<std::unique_ptr<FfmpegSource>> ffmpeg = FfmpegSource::Open(path))
      return {SourceReaderKind::Ffmpeg, std::move(*ffmpeg)};
  return {SourceReaderKind::SoundFile, nullptr};
}

SourceReaderKind ChooseSourceReader(const QString& path, bool wmaAvailable) { return ChooseSource(path, wmaAvailable).kind; }

bool IsCueSheet(const QString& path) { return MatchesScanPattern(kCueSheetPattern, FileNameOf(path)); }

std::optional<QByteArray> EmbeddedCueSheet(const QString& path) {
  const std::optional<QByteArray> head = ReadHead(path, 4);
  if (!head || !head->startsWith("fLaC")) return std::nullopt;
  return ReadFlacCueSheet(path);
}

bool IsNotAudio(const QString& path, bool wmaAvailable) {
  if (IsCueSheet(path)) return false;
  const QString name = FileNameOf(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0 && SourceExtensions(wmaAvailable).contains(name.mid(dot + 1).toLower())) return false;
  if (!IsRegularFile(path)) return false;
  const SourceReaderKind kind = ChooseSourceReader(path, wmaAvailable);
  return kind == SourceReaderKind::SoundFile && !SoundFile(path).isOpen();
}

bool MayNeedWmaReader(const QString& path) {
  if (NameHintsWma(path)) return true;
  const std::optional<QByteArray> head = ReadHead(path, sizeof kAsfHeaderGuid);
  return head && IsAsfHead(*head);
}

Result<std::unique_ptr<PcmSource>> OpenPcmSource(const QString& path, SourceReaderKind kind) {
  if (kind == SourceReaderKind::Wma) return Failure(QStringLiteral("WMA sources are read by the WMA reader"));
  if (kind == SourceReaderKind::Ffmpeg) {
    Result<std::unique_ptr<FfmpegSource>> source = FfmpegSource::Open(path);
    if (!source) return Failure(source.reason());
    return std::unique_ptr<PcmSource>(std::move(*source));
  }
  Result<std::unique_ptr<SoundFileSource>> source = SoundFileSource::Open(path);
  if (!source) return Failure(source.reason());
  return std::unique_ptr<PcmSource>(std::move(*source));
}

Result<std::unique_ptr<PcmSource>> OpenPcmSource(const QString& path, SourceChoice&& choice) {
  if (choice.opened) return std::move(choice.opened);
  return OpenPcmSource(path, choice.kind);
}

SourceCoding CodingOfSource(const PcmSource& source) {
  if (const auto* ffmpeg = dynamic_cast<const FfmpegSource*>(&source)) {
    if (ffmpeg->codecIsMp3() && ffmpeg->demuxerName() == QLatin1String("mp3")) return SourceCoding::Mp3File;
    return ffmpeg->lossy() ? SourceCoding::Lossy : SourceCoding::Lossless;
  }
  if (const auto* soundFile = dynamic_cast<const SoundFileSource*>(&source)) {
    switch (soundFile->soundFile().info().format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_VORBIS:
      case SF_FORMAT_OPUS:
      case SF_FORMAT_MPEG_LAYER_I:
      case SF_FORMAT_MPEG_LAYER_II:
      case SF_FORMAT_MPEG_LAYER_III: return SourceCoding::Lossy;
      default: return SourceCoding::Lossless;
    }
  }
  return SourceCoding::Lossless;
}

SourceCoding CodingOfSourceFile(const QString& path, bool wmaAvailable) {
  SourceChoice choice = ChooseSource(path, wmaAvailable);
  if (choice.kind == SourceReaderKind::Wma) return kWmaCoding;
  const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, std::move(choice));
  return source ? CodingOfSource(**source) : SourceCoding::Lossless;
}

Result<Completeness> CompletenessOfSource(const QString& path, const SourceIdentity& opened) {
  // The reader that choosing opened is the one looked at: FFmpeg's opening of a file is no small read.
  const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, ChooseSource(path, false));
  if (!source) return Failure(source.reason());
  if (!(*source)->identity()) return Failure(QStringLiteral("it cannot be looked at again"));
  if (const Result<> same = StillTheFileOpened(*(*source)->identity(), opened); !same) return Failure(same.reason());
  return (*source)->completeness();
}

QStringList SourceExtensions(bool wmaAvailable) {
  QStringList extensions = SoundFileExtensions();
  extensions << FfmpegExtensions(extensions);
  if (wmaAvailable) extensions << kWmaExtension;
  return extensions;
}

QStringList ScanPatterns(bool wmaAvailable) {
  static const auto patternsOf = [](bool wma) {
    QStringList patterns;
    for (const QString& extension : SourceExtensions(false)) patterns << QStringLiteral("*.") + extension;
    patterns << kCueSheetPattern;
    if (wma) patterns << QStringLiteral("*.") + kWmaExtension;
    return patterns;
  };
  static const QStringList withoutWma = patternsOf(false), withWma = patternsOf(true);
  return wmaAvailable ? withWma : withoutWma;
}

bool MatchesScanPattern(const QString& pattern, const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return MatchWildcard(pattern, name);
  return MatchWildcard(pattern, name.left(dot) + name.mid(dot).toLower());
}

bool IsMp3Name(const QString& name) { return MatchesScanPattern(Mp3ScanPattern(), name); }

QString Mp3ScanPattern() { return QStringLiteral("*.mp3"); }

bool ScanTakes(const QString& name, bool wmaAvailable) {
  const QStringList patterns = ScanPatterns(wmaAvailable);
  return std::any_of(patterns.cbegin(), patterns.cend(),
                     [&name](const QString& pattern) { return MatchesScanPattern(pattern, name); });
}

QStringList OpenDialogFilters(const QString& allSourcesDescription, bool wmaAvailable,
                              const QString& cueSheetsDescription) {
  QStringList filters{allSourcesDescription + QStringLiteral(" (") + ScanPatterns(wmaAvailable).join(u' ') + u')'};
  for (const FileFilter& filter : kFileFilters) filters << DialogFilter(filter);
  filters.insert(filters.size() - 1, cueSheetsDescription + QStringLiteral(" (") + kCueSheetPattern + u')');
  return filters;
}

QString OpenDialogDefaultSuffix() { return QStringLiteral("wav"); }

}  // namespace velmo
