#pragma once
// Destinations of one run that would land on one file (a.wav and a.flac in one folder both give
// a.mp3): the later job gets " (2)", " (3)", … before ".mp3", so no job overwrites the MP3 another
// job of the same run has just written. Files from earlier runs are replaced as always.

#include <QStringList>

namespace velmo {

// The run's destinations, in row order, made distinct: a destination equal (as a cleaned path) to
// an earlier one's gets the first numbered name that no other job of the run uses.
QStringList DistinctDestinations(const QStringList& destinations);

}  // namespace velmo
