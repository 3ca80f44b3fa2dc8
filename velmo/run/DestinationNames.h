#pragma once
// Destinations of one run that would land on one file (a.wav and a.flac in one folder both give
// a.mp3): the later job gets " (2)", " (3)", … before ".mp3", so no job overwrites the MP3 another
// job of the same run has just written. One source listed twice is one MP3, not two. Files from
// earlier runs are replaced as always. Linear in the number of jobs.

#include <QList>
#include <QStringList>

namespace velmo {

struct DistinctDestinationList {
  QStringList destinations;  // one per job, in job order
  // For each job, the earlier job with the same source and destination (both as cleaned paths),
  // whose MP3 it would only write again; -1 for a job of its own.
  QList<qsizetype> repeatOf;
};

// sources and destinations: one per job, in job order (the lists have the same length). A
// destination equal (as a cleaned path) to an earlier job's of another source gets the first
// numbered name that no other job of the run uses or asks for; the number shortens a name that
// would pass 255 bytes rather than make it too long to create.
// path with " (number)" before its extension; the number shortens a name that would pass 255 bytes.
QString NumberedName(const QString& path, int number);

DistinctDestinationList DistinctDestinations(const QStringList& sources, const QStringList& destinations);

}  // namespace velmo
