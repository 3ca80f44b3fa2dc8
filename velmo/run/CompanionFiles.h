#pragma once
// Files that travel with an album: the booklet, the cover scans, the cue sheet. Copied from each
// source folder of a run into the folder its MP3s go to, when they are missing or older there.

#include "velmo/run/JobRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmo {

// "*.jpg, *.pdf" as its globs, each trimmed; empty parts name none.
QStringList CopyGlobs(const QString& text);

struct CompanionCopy {
  QString source;       // the file of a source folder
  QString destination;  // its copy where the folder's MP3s go
};

struct CompanionCopies {
  QList<CompanionCopy> copied;
  QStringList failures;  // one line each, naming the file
};

// For each folder the jobs' sources lie in, whose MP3s go to another folder (the first job's from
// it decides which): its files matching a glob (in any letter case) that no reader takes as a
// source are copied there when missing or older, each written under a hidden name and renamed into
// place as an MP3 is. destinationFolder: the run's, below which missing folders are made.
// The files CopyCompanionFiles takes as companions for these jobs, copied now or already there
// (their paths as the folder listing gives them): no audio, yet no file a run leaves out.
QSet<QString> CompanionFilesOf(const QList<JobRecord>& jobs, const QStringList& globs, bool wmaSupported);

CompanionCopies CopyCompanionFiles(const QList<JobRecord>& jobs, const QStringList& globs,
                                   const QString& destinationFolder, bool wmaSupported);

}  // namespace velmo
