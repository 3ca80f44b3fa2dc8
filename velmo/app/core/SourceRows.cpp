#include "velmo/app/core/SourceRows.h"
#include "velmo/diagnostics/PathFiles.h"

#include "velmo/app/core/FolderScan.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/engine/CueSheetSource.h"
#include "velmo/engine/PathParts.h"
#include "velmo/engine/Probe.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/wma/wmaexmain.h"

#include <QFileInfo>
#include <QHash>
#include <exception>
#include <map>

namespace velmo {
namespace {

// The path with its extension (from the last dot of the file name) replaced, or appended when the
// name has none.
QString ChangeFileExt(const QString& path, const QString& extension) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  return (dot > slash ? path.left(dot) : path) + extension;
}

QString FolderWithSlash(const QFileInfo& info) {
  const QString folder = info.absolutePath();
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A row with the cells every row starts with; the caller fills its rate.
int AppendSourceRow(JobListModel& list, const QString& name, const QString& path, const QString& resultPath) {
  const int row = list.AppendRow();
  list.SetCell(row, NameColumn, name);
  list.SetCell(row, PathColumn, path);
  list.SetCell(row, ResultPathColumn, resultPath);
  list.SetCell(row, ProgressColumn, QStringLiteral("0%"));
  list.SetCell(row, BytesColumn, QString());
  return row;
}

// The rows of a sheet's tracks, each named as its track, with its image as the Path; the first
// row's position. A sheet that cannot be planned (its image missing, say) is reported once and
// keeps a row of its own, whose job fails the same way without a second report.
int AddCueSheetRows(JobListModel& list, const QString& sheet, const Result<CueSheetSource>& source) {
  if (!source) {
    const QFileInfo info(sheet);
    const int row = AppendSourceRow(list, info.fileName(), FolderWithSlash(info), ChangeFileExt(sheet, kMp3Extension));
    list.SetCell(row, BpsColumn, QStringLiteral("0"));
    list.SetReportedWhenAdded(row, true);
    ReportException(source.reason());
    return row;
  }
  for (const QString& note : source->notes) AppendLogLine(note);
  struct ImageFormat {
    int rate = 0;
    int channels = 0;
  };
  QHash<QString, ImageFormat> formats;  // of each image, opened once
  for (const QString& image : source->images) {
    const Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(image, ChooseSourceReader(image, false));
    formats.insert(image, opened ? ImageFormat{(*opened)->sampleRate(), (*opened)->channels()} : ImageFormat{});
  }
  int first = -1;
  for (const CueSheetTrack& track : source->tracks) {
    const QString name = CueTrackName(track.job);
    const int row = AppendSourceRow(list, name, track.image, FolderOf(track.image) + u'/' + name + kMp3Extension);
    list.SetTrack(row, track.job);
    list.SetCell(row, BpsColumn, QString::number(formats.value(track.image).rate));
    list.SetSourceChannels(row, formats.value(track.image).channels);
    if (first < 0) first = row;
  }
  return first;
}

// AddSourceRow, given what reading the source as a sheet gave when that was read already.
int AddSourceRowOf(JobListModel& list, const QString& path, bool wmaSupported, const QString& missingText,
                   const CueTexts& cueTexts, const Result<CueSheetSource>* sheetRead) {
  const QFileInfo info(AbsolutePathOf(path));  // a relative name keeps its bytes
  const QString source = info.absoluteFilePath();
  if (IsCueSheet(source) && IsRegularFile(source))
    return AddCueSheetRows(list, source, sheetRead ? *sheetRead : ReadCueSheetSource(source, cueTexts));
  // An image with a sheet in itself becomes its tracks; one whose sheet cannot be read is encoded
  // whole, and the log says why.
  if (const std::optional<Result<CueSheetSource>> embedded = ReadEmbeddedCueSheetSource(source, cueTexts)) {
    if (*embedded) return AddCueSheetRows(list, source, *embedded);
    AppendLogLine(embedded->reason());
  }
  const int row = AppendSourceRow(list, info.fileName(), FolderWithSlash(info), ChangeFileExt(source, kMp3Extension));
  // A FIFO, a socket, a device or a folder goes to the probe, which refuses it unopened. A file
  // that is not there at all is said to be missing, not to be of an unknown format.
  if (!ExistsAt(source)) {
    list.SetReportedWhenAdded(row, true);
    CurrentPrompts().showMessage(missingText.arg(source), ApplicationTitle());
    list.SetCell(row, BpsColumn, QStringLiteral("0"));
    return row;
  }
  SourceChoice choice = ChooseSource(source, wmaSupported);
  const SourceReaderKind kind = choice.kind;
  if (kind == SourceReaderKind::Wma && IsRegularFile(source)) {
    // One file the WMA reader cannot read is reported, and its row stays without its rate; the
    // files after it are still added.
    try {
      list.SetCell(row, BpsColumn, QString::number(GetWmaSampleRate(source)));
    } catch (const std::exception& e) {
      list.SetReportedWhenAdded(row, true);
      ReportException(source + QStringLiteral(": ") + ExceptionText(e));
    }
  } else if (kind == SourceReaderKind::Ffmpeg) {
    // Only a file FFmpeg opened comes here: the source its choice opened gives its rate.
    const Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(source, std::move(choice));
    list.SetCell(row, BpsColumn, QString::number(opened ? (*opened)->sampleRate() : 0));
    if (opened) list.SetSourceChannels(row, (*opened)->channels());
    if (!opened) {
      list.SetReportedWhenAdded(row, true);
      ReportException(source + QStringLiteral(": ") + opened.reason());
    }
  } else {
    FmtChunk format{};
    ProbeSoundFile(source, format);
    list.SetCell(row, BpsColumn, QString::number(format.nSamplesPerSec));
    list.SetSourceChannels(row, format.nChannels);
    list.SetReportedWhenAdded(row, format.nChannels == 0);  // the probe said so
  }
  return row;
}

}  // namespace

int AddSourceRow(JobListModel& list, const QString& path, bool wmaSupported, const QString& missingText,
                 const CueTexts& cueTexts) {
  return AddSourceRowOf(list, path, wmaSupported, missingText, cueTexts, nullptr);
}

void AddScannedRows(JobListModel& list, const QString& folder, const QStringList& paths, bool wmaSupported,
                    const QString& missingText, const std::function<void()>& pause, const CueTexts& cueTexts) {
  const ListedPaths listed(list);
  const QString root = ScanRoot(folder);
  // A scan that finds a sheet and its image takes the sheet's tracks, not the image whole. Each
  // sheet is read once: its rows are made from what this reading gave.
  std::map<QString, Result<CueSheetSource>> sheets;
  QStringList imagesOfSheets;
  for (const QString& path : paths)
    if (IsCueSheet(path)) {
      const QString sheetPath = QFileInfo(path).absoluteFilePath();
      const auto read = sheets.emplace(sheetPath, ReadCueSheetSource(sheetPath, cueTexts)).first;
      if (read->second) imagesOfSheets << read->second->images;
    }
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString absolute = QFileInfo(paths[i]).absoluteFilePath();
    if (IsFileListed(paths[i], listed) || imagesOfSheets.contains(absolute)) continue;
    const int first = list.rowCount();
    const auto sheet = sheets.find(absolute);
    AddSourceRowOf(list, paths[i], wmaSupported, missingText, cueTexts,
                   sheet == sheets.end() ? nullptr : &sheet->second);
    for (int row = first; row < list.rowCount(); ++row)
      list.SetRootFolder(row, root);  // a kept tree starts below the folder scanned
    if (pause && i % 128 == 0) pause();
  }
}

}  // namespace velmo
