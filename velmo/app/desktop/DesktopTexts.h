#pragma once
// Texts of the window's desktop additions that code uses (the others are captions of components).
// Built-in English; the language file's stored variables of the same names replace them, and a
// file that lacks one keeps the English text.

#include "velmo/diagnostics/QtPathNames.h"
#include "velmo/engine/CueTexts.h"
#include "velmo/run/RunLine.h"

#include <QString>

namespace velmo {

struct DesktopTexts {
  // "AllAudioFiles": the open dialog's first filter, before its masks.
  QString allAudioFiles = QStringLiteral("All supported audio files");
  // "CueSheetsFilter": the open dialog's filter of CUE sheets, before its mask.
  QString cueSheets = QStringLiteral("CUE sheets");
  // "AddFolderTitle": the folder browser of "Add folder…".
  QString addFolderTitle = QStringLiteral("Add folder");
  // "RunSummary": the status band after a run, with the jobs encoded, failed and stopped.
  QString runSummary = QStringLiteral("%1 encoded, %2 failed, %3 stopped");
  // "QuitDuringRun": the question when the window is closed during a run.
  QString quitDuringRun = QStringLiteral("A run is going on. Stop it and quit?");
  // "IntoSourceFolders": the question before a run that writes into the folders it encodes.
  QString intoSourceFolders = QStringLiteral("The MP3 files will be written into the folders of their sources. Go on?");
  // "JobFailed", "JobStopped": the Progress cell of a job that failed (its tooltip says why) or
  // was stopped.
  QString jobFailed = QStringLiteral("Failed");
  QString jobStopped = QStringLiteral("Stopped");
  // "JobSkipped": the Progress cell of a job that needed no encode.
  QString jobSkipped = QStringLiteral("Skipped");
  // "JobCopied": the Progress cell of an MP3 source copied as it is.
  QString jobCopied = QStringLiteral("Copied");
  // "JobKeptUnchecked": the Progress cell of a job whose source was to be deleted and is kept.
  QString jobKeptUnchecked = QStringLiteral("kept: its length cannot be checked");
  // "AlbumsBeingWritten": the status band once the jobs have ended, while the albums' values are
  // still being written.
  QString albumsBeingWritten = QStringLiteral("Writing the album values…");
  // The command line's status and summary lines ("LineEncoded", "LineSummary", …).
  RunLineTexts runLines;
  // What reading a CUE sheet reports ("CueImageMissing", …).
  CueTexts cue;
  // A folder or file chosen in the folder tree or a file dialog whose name Qt misread and that
  // cannot be told again ("QtPathNotFound", "QtPathAmbiguous").
  QtPathTexts qtPaths;
};

}  // namespace velmo
