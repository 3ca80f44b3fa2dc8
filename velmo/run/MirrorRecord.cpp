/*
 * Builds the record of a source and judges, from a record and the files as they are now, whose MP3
 * holds a name and whether it is still current. RecordOfSource joins the names and digests with a
 * stat of the source; HolderOfFile turns what lies at a path into a NameHolder, the kind of answer
 * by which ClaimDestination walks the numbered names. RecordNamesSource is the test of identity
 * behind both HolderOf and RecordUpToDate. Recorded names and digests are compared as text, so
 * forming one differently makes earlier records stop matching.
 */
#include "velmo/run/MirrorRecord.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/engine/PathParts.h"
#include "velmo/run/DestinationNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>

namespace velmo {
namespace {

// Far beyond any real clash; ends the search in a folder full of other sources' namesakes.
constexpr int kMostNumberedNames = 10000;

// Large enough that reading, not the calls, is what a digest costs.
constexpr int kDigestChunkBytes = 1 << 20;

// Follows links, so a linked source is judged by its target's size and time.
bool Stat(const QString& path, struct stat& info) {
  return ::stat(PathBytes(path).constData(), &info) == 0;
}

// Widened before the multiplication, so the product is computed in 64 bits whatever the width of
// time_t.
qint64 Nanoseconds(const timespec& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

}  // namespace

QString RecordedSourceName(const QString& source, const QString& rootFolder) {
  const QString cleaned = QDir::cleanPath(source);
  if (rootFolder.isEmpty()) return cleaned;
  // With the root /music/Rock, /music/Rock/a/b.flac becomes Rock/a/b.flac, which stays the same
  // when the whole of /music is moved elsewhere.
  return QDir(FolderOf(QDir::cleanPath(rootFolder))).relativeFilePath(cleaned);
}

QString SettingsDigest(const EncoderSettings& settings, bool replayGain) {
  // This exact text is hashed: a changed label, another order or an added field alters every
  // digest, and RecordUpToDate then takes no earlier MP3 as current. bEnableVBR is reduced to 0 or
  // 1 so that any nonzero value counts the same.
  const QString shaping = QStringLiteral("mode=%1 cbr=%2 max=%3 vbr=%4 quality=%5 abr=%6 method=%7 preset=%8 "
                                         "resample=%9 gain=%10")
                              .arg(settings.nMode)
                              .arg(settings.dwBitrate)
                              .arg(settings.dwMaxBitrate)
                              .arg(settings.bEnableVBR != 0)
                              .arg(settings.nVBRQuality)
                              .arg(settings.dwVbrAbr_bps)
                              .arg(settings.nVbrMethod)
                              .arg(settings.nPreset)
                              .arg(settings.dwReSampleRate)
                              .arg(replayGain);
  return QString::fromLatin1(QCryptographicHash::hash(shaping.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<SourceRecord> RecordOfSource(const QString& source, const QString& recordedName,
                                           const QString& settingsDigest) {
  return RecordOfSource(source, recordedName, settingsDigest, ContentDigest(source));
}

std::optional<SourceRecord> RecordOfSource(const QString& source, const QString& recordedName,
                                           const QString& settingsDigest, const QString& contentDigest) {
  struct stat info {};
  if (!Stat(source, info)) return std::nullopt;
  // An empty content digest does not prevent the record: it still serves RecordUpToDate, which
  // goes by size and time, while FindMovedSources passes it over.
  return SourceRecord{recordedName, qint64(info.st_size), Nanoseconds(info.st_mtim), settingsDigest, contentDigest};
}

QString ContentDigest(const QString& path) {
  QFile file;
  if (!OpenToRead(file, path)) return QString();
  // libcrypto's SHA-256 (the CPU's SHA instructions where it has them) is several times Qt's own:
  // the digest reads the whole source before its MP3 is committed, an hour's WAV in a split job
  // on one thread while the others wait.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) return QString();
  QByteArray chunk(kDigestChunkBytes, Qt::Uninitialized);
  for (;;) {
    const qint64 read = file.read(chunk.data(), chunk.size());
    // A read error gives no digest at all, since one of only the bytes read so far would stand for
    // different content.
    if (read < 0) return QString();
    if (read == 0) break;
    if (EVP_DigestUpdate(hash.get(), chunk.constData(), size_t(read)) != 1) return QString();
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(hash.get(), digest, &length) != 1) return QString();
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex().left(32));
}

bool RecordNamesSource(const QString& recordName, const QString& recordedName, const QString& source) {
  if (recordName == recordedName) return true;
  return QDir::isAbsolutePath(recordName) && recordName == RecordedSourceName(source, QString());
}

NameHolder HolderOf(const std::optional<SourceRecord>& record, bool exists, const QString& recordedName,
                    const QString& source) {
  if (!exists) return NameHolder::Nobody;
  if (!record) return NameHolder::Unrecorded;
  return RecordNamesSource(record->source, recordedName, source) ? NameHolder::ThisSource : NameHolder::Other;
}

NameHolder HolderOfFile(const QString& path, const QString& recordedName, const QString& source) {
  struct stat info {};
  // Unlike Stat above, lstat finds the link itself, so one whose target is missing still counts as
  // holding the name.
  if (::lstat(PathBytes(path).constData(), &info) != 0) return NameHolder::Nobody;
  // What no file can replace (a folder, a FIFO) fails its job when the MP3 is created, as before.
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return NameHolder::Nobody;
  return HolderOf(ReadSourceRecord(path), true, recordedName, source);
}

ClaimedName ClaimDestination(const QString& asked,
                             const std::function<bool(const QString&)>& unavailable,
                             const std::function<NameHolder(const QString&)>& holderOf) {
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    const QString candidate = number == 1 ? asked : NumberedName(asked, number);
    if (unavailable(candidate)) continue;
    const NameHolder holder = holderOf(candidate);
    // An unrecorded song.mp3 is returned as such, but an unrecorded song (2).mp3 is passed over
    // and song (3).mp3 tried next.
    if (holder == NameHolder::Nobody || holder == NameHolder::ThisSource ||
        (holder == NameHolder::Unrecorded && number == 1))
      return {candidate, holder};
  }
  return {NumberedName(asked, kMostNumberedNames + 1), NameHolder::Nobody};
}

bool RecordUpToDate(const SourceRecord& record, const QString& mp3, const QString& source,
                    const QString& recordedName, const QString& settingsDigest) {
  struct stat mp3Info {}, sourceInfo {};
  if (!RecordNamesSource(record.source, recordedName, source) || record.settingsDigest != settingsDigest)
    return false;
  if (!Stat(mp3, mp3Info) || !S_ISREG(mp3Info.st_mode) || !Stat(source, sourceInfo)) return false;
  // Equality, not order: a source replaced by an older copy has changed too.
  if (record.size != qint64(sourceInfo.st_size) || record.modifiedNs != Nanoseconds(sourceInfo.st_mtim)) return false;
  return Nanoseconds(mp3Info.st_mtim) >= Nanoseconds(sourceInfo.st_mtim);
}

bool RecordedSourceShrank(const SourceRecord& record, const QString& source) {
  struct stat sourceInfo {};
  // A source that cannot be stated gives false, as does one of equal size: a record of 1000 bytes
  // needs a source of 999 or fewer.
  return Stat(source, sourceInfo) && qint64(sourceInfo.st_size) < record.size;
}

}  // namespace velmo
