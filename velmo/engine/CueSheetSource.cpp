/*
 * Turns a CUE sheet, either a file of its own or one embedded in an audio file, into a list of
 * tracks tied to image paths. Both public readers hand the sheet's bytes to PlanSheet with a
 * callback that resolves a FILE entry to a path. PlanSheet parses them, opens each image it needs
 * for rate and length, has PlanCueTracks cut the tracks, then pairs each job with its path. The
 * first step to fail ends the work, and its reason is returned.
 */
#include "velmo/engine/CueSheetSource.h"
#include "velmo/diagnostics/PathFiles.h"

#include "velmo/engine/CueImageFile.h"
#include "velmo/engine/CueSheet.h"
#include "velmo/engine/SourceReaders.h"

#include <QFile>
#include <functional>

namespace velmo {

namespace {

// The sheet's tracks, each FILE entry being the image imageOf finds for it.
Result<CueSheetSource> PlanSheet(const QByteArray& bytes, const QString& sheetPath,
                                 const std::function<Result<QString>(const CueFile&)>& imageOf, const CueTexts& texts) {
  const Result<CueSheet> sheet = ParseCueSheet(bytes, sheetPath, texts);
  if (!sheet) return Failure(sheet.reason());

  // Only the files audio tracks start in are images to find: a data track's file may be missing.
  std::vector<bool> audio(sheet->files.size(), false);
  for (const CueTrack& track : sheet->tracks)
    if (const CueIndex* start = track.index(1); track.isAudio() && start && size_t(start->file) < audio.size())
      audio[size_t(start->file)] = true;
  QStringList paths;
  std::vector<CueImage> images;
  for (size_t f = 0; f < sheet->files.size(); ++f) {
    // Placeholders keep paths and images in step with sheet->files, because the plan's file
    // numbers index all three. No audio track starts in such a file.
    if (!audio[f]) {
      paths << QString();
      images.push_back({});
      continue;
    }
    const Result<QString> path = imageOf(sheet->files[f]);
    if (!path) return Failure(path.reason());
    const Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(*path, ChooseSourceReader(*path, false));
    if (!opened) return Failure(QStringLiteral("%1: %2").arg(*path, opened.reason()));
    const PcmSource& image = **opened;
    // An inexact length is passed on as unknown, since PlanCueTracks ends tracks at it and rejects
    // those that start beyond it.
    images.push_back({image.sampleRate(), image.lengthExact() ? std::optional<int64_t>(image.frames()) : std::nullopt});
    paths << *path;
  }
  Result<CueTrackPlan> plan = PlanCueTracks(*sheet, images, texts);
  if (!plan) return Failure(plan.reason());

  CueSheetSource source;
  source.notes = plan->notes;
  for (CueTrackJob& job : plan->jobs) {
    const QString& image = paths[job.file];
    // Two FILE entries can resolve to one path, which is listed once.
    if (!source.images.contains(image)) source.images << image;
    source.tracks.push_back({image, std::move(job)});
  }
  return source;
}

}  // namespace

Result<CueSheetSource> ReadCueSheetSource(const QString& sheetPath, const CueTexts& texts) {
  QFile file;
  if (const Result<> opened = OpenToRead(file, sheetPath); !opened)
    return Failure(QStringLiteral("%1: %2").arg(sheetPath, opened.reason()));
  return PlanSheet(
      file.readAll(), sheetPath,
      [&](const CueFile& entry) { return FindCueImage(sheetPath, entry.name, SourceExtensions(false), texts); },
      texts);
}

std::optional<Result<CueSheetSource>> ReadEmbeddedCueSheetSource(const QString& imagePath, const CueTexts& texts) {
  const std::optional<QByteArray> sheet = EmbeddedCueSheet(imagePath);
  if (!sheet) return std::nullopt;
  return PlanSheet(*sheet, imagePath, [&](const CueFile&) { return Result<QString>(imagePath); }, texts);
}

QString CueTrackName(const CueTrackJob& track) {
  // Padded to two digits: 7 gives "07", and the hidden track's 0 gives "00".
  const QString number = QStringLiteral("%1").arg(track.number, 2, 10, QChar(u'0'));
  if (track.tags.title.isEmpty()) return number;
  QString title = track.tags.title;
  title.replace(u'/', u'-');  // a title is one name, never a folder below it
  return number + QStringLiteral(" - ") + title;
}

}  // namespace velmo
