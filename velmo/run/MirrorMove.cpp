/*
 * Gives a job the MP3 of a vanished source when both have the same content, so that it need not be
 * encoded. MoveRenamedSources pairs jobs with such MP3s through FindMovedSources, then has
 * MoveMirrorMp3 splice a new record into each one's bytes, commit them at the job's destination
 * and remove the old file. Jobs and steps are parallel lists joined by position, so a pairing
 * holds only while their order stays the same.
 */
#include "velmo/run/MirrorMove.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/WriteAll.h"

#include "velmo/engine/OutputFile.h"
#include "velmo/run/MirrorRecord.h"
#include "velmo/run/NamedFolders.h"
#include "velmo/run/RecordedDestinations.h"
#include "velmo/tags/Id3v2Render.h"
#include "velmo/tags/SourceTags.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace velmo {
namespace {

// An ID3v2 tag header and an ID3v2.3 frame header are both ten bytes long, so the one constant
// counts for either.
constexpr int kHeaderBytes = 10;

quint32 BigEndian(const char* bytes) {
  return quint32(uchar(bytes[0])) << 24 | quint32(uchar(bytes[1])) << 16 | quint32(uchar(bytes[2])) << 8 |
         quint32(uchar(bytes[3]));
}
// Seven bits to a byte, the top bit ignored: 00 00 02 01 reads as 2 * 128 + 1 = 257.
quint32 Syncsafe(const char* bytes) {
  return quint32(uchar(bytes[0]) & 0x7f) << 21 | quint32(uchar(bytes[1]) & 0x7f) << 14 |
         quint32(uchar(bytes[2]) & 0x7f) << 7 | quint32(uchar(bytes[3]) & 0x7f);
}
void PutSyncsafe(char* bytes, quint32 value) {
  for (int i = 3; i >= 0; --i, value >>= 7) bytes[i] = char(value & 0x7f);
}

// The first frame of an ID3v2.3 tag as Velmo writes it (the record): where it ends.
qsizetype FirstFrameEnd(const QByteArray& tag) {
  // A v2.3 frame's size is plain big-endian, not syncsafe, and leaves out the frame's own ten-byte
  // header: a body of 50 bytes ends at 10 + 10 + 50 = 70.
  return kHeaderBytes + kHeaderBytes + qsizetype(BigEndian(tag.constData() + kHeaderBytes + 4));
}

// The MP3's bytes with its record frame replaced by the new record's; empty when the file is not
// laid out as Velmo writes it (ReadSourceRecord found the record there, so it is).
QByteArray WithRecord(const QByteArray& mp3, const QString& recordText) {
  // FirstFrameEnd reads up to byte 17, so both headers have to be there before it is called.
  if (mp3.size() < 2 * kHeaderBytes || !mp3.startsWith("ID3")) return {};
  const qsizetype tagEnd = kHeaderBytes + qsizetype(Syncsafe(mp3.constData() + 6));
  const qsizetype frameEnd = FirstFrameEnd(mp3);
  if (frameEnd > tagEnd || tagEnd > mp3.size()) return {};
  const QByteArray rendered = RenderId3v2Tag(SourceTags{}, nullptr, 0, recordText);
  if (rendered.size() < 2 * kHeaderBytes) return {};
  const QByteArray frame = rendered.mid(kHeaderBytes, FirstFrameEnd(rendered) - kHeaderBytes);
  QByteArray result = mp3.left(kHeaderBytes) + frame + mp3.mid(frameEnd);
  // The tag's size leaves out its header. With tagEnd 1000, frameEnd 200 and a new frame of 210
  // bytes it becomes 800 + 210 = 1010; left at the old 990, a reader would look for the audio 20
  // bytes too early.
  PutSyncsafe(result.data() + 6, quint32(tagEnd - frameEnd + frame.size()));
  return result;
}

}  // namespace

QHash<int, GoneSourceMp3> FindMovedSources(const QList<JobRecord>& jobs, const QList<PlannedStep>& steps,
                                           const RunOptions& options) {
  QHash<int, GoneSourceMp3> moves;
  if (!options.MirrorClean || options.DestinationFolder.isEmpty()) return moves;
  // The count limit is the removal's: a move loses nothing.
  const Result<QList<GoneSourceMp3>> gone = Mp3sOfGoneSources(options.DestinationFolder, options.MirrorRoots, true);
  if (!gone || gone->isEmpty()) return moves;
  // Of two jobs with identical content the first in the list gets the MP3; the second needs
  // another gone one or is encoded.
  QSet<QString> taken;
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    const JobRecord& job = jobs[position];
    if (steps[position] != PlannedStep::Encode || job.Status.end != JobStatus::Waiting || job.RecordedSource.isEmpty())
      continue;
    const qint64 size = SizeAt(job.Source);
    const QString settings = SettingsDigest(job.Settings, options.ReplayGain);
    QString content;  // read once, and only for a source of a gone one's size
    for (const GoneSourceMp3& candidate : *gone) {
      const SourceRecord& record = candidate.record;
      // The cheap comparisons come before any reading of content. Passing over empty recorded
      // digests also keeps a source that cannot be read, whose digest is empty as well, from
      // matching.
      if (taken.contains(candidate.mp3) || record.contentDigest.isEmpty() || record.size != size ||
          record.settingsDigest != settings)
        continue;
      if (content.isEmpty()) content = ContentDigest(job.Source);
      if (content != record.contentDigest) continue;
      moves.insert(int(position), candidate);
      taken.insert(candidate.mp3);
      break;
    }
  }
  return moves;
}

Result<QString> MoveMirrorMp3(const GoneSourceMp3& from, const JobRecord& job, const RunOptions& options) {
  QFile old;
  if (const Result<> opened = OpenToRead(old, from.mp3); !opened)
    return Failure(QStringLiteral("%1: %2").arg(from.mp3, opened.reason()));
  // The source was matched by its content digest: the record takes that one, unread again.
  const std::optional<SourceRecord> record = RecordOfSource(
      job.Source, job.RecordedSource, SettingsDigest(job.Settings, options.ReplayGain), from.record.contentDigest);
  if (!record) return Failure(QStringLiteral("%1: the file is gone").arg(job.Source));
  const QByteArray moved = WithRecord(old.readAll(), SourceRecordText(*record));
  old.close();
  if (moved.isEmpty()) return Failure(QStringLiteral("%1: not an MP3 as Velmo writes it").arg(from.mp3));
  MakeNamedFolders(job.Source, job.Destination, options.DestinationFolder);
  if (const Result<> folder = EnsureDestinationFolder(job.Destination); !folder) return folder.failure();
  Result<std::unique_ptr<OutputFile>> output = OutputFile::Create(job.Destination);
  if (!output) return Failure(QStringLiteral("%1: %2").arg(job.Destination, output.reason()));
  if (!WriteAll((*output)->fd(), moved.constData(), size_t(moved.size())))
    return Failure(QStringLiteral("Cannot write %1").arg(job.Destination));
  const OutputFile::ClashRule rule = CommitClashRule(job);
  if (const Result<> committed = (*output)->Commit(&rule); !committed) return committed.failure();
  const QString destination = (*output)->destination();
  // The old MP3 goes only after Commit has succeeded; each earlier return leaves it in place.
  if (const Result<> removed = RemoveMirrorMp3s(options.DestinationFolder, {from}, [](const GoneSourceMp3&) {});
      !removed)
    return removed.failure();
  return destination;
}

QSet<int> MoveRenamedSources(QList<JobRecord>& jobs, const QList<PlannedStep>& steps, const RunOptions& options) {
  QSet<int> moved;
  const QHash<int, GoneSourceMp3> moves = FindMovedSources(jobs, steps, options);
  for (auto move = moves.cbegin(); move != moves.cend(); ++move) {
    // A move that fails leaves the job to be encoded, as without it.
    if (const Result<QString> destination = MoveMirrorMp3(move.value(), jobs[move.key()], options)) {
      // Commit may have settled on another name than the job asked for, so the job takes over the
      // one returned.
      jobs[move.key()].Destination = *destination;
      moved.insert(move.key());
    }
  }
  return moved;
}

}  // namespace velmo
