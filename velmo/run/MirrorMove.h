#pragma once
// A source renamed or moved within the library: the MP3 of its gone name, whose record has the same
// size, content and settings, goes to the new name with the new record instead of being encoded
// again. The MP3 is written anew (its tag's record frame replaced, every other byte kept) and the
// old one removed, so a kill in between leaves at worst both.

#include "velmo/diagnostics/Result.h"
#include "velmo/run/JobRecord.h"
#include "velmo/run/MirrorClean.h"
#include "velmo/run/RunPlan.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace velmo {

// For each job about to be encoded (by its position) whose source matches a gone source's MP3;
// each MP3 goes to one job at most. Reads the content only of sources whose size matches. Nothing
// when the run does not clean its mirror or a root refuses (MirrorClean's safeguards).
QHash<int, GoneSourceMp3> FindMovedSources(const QList<JobRecord>& jobs, const QList<PlannedStep>& steps,
                                           const RunOptions& options);

// Writes the MP3 at the job's destination (its commit's clash rule decides the name) with the
// job's record, then removes the old one. Gives the name it got.
Result<QString> MoveMirrorMp3(const GoneSourceMp3& from, const JobRecord& job, const RunOptions& options);

// Both, for the run's start: the positions of the jobs whose MP3 was moved (their Destination set).
QSet<int> MoveRenamedSources(QList<JobRecord>& jobs, const QList<PlannedStep>& steps, const RunOptions& options);

}  // namespace velmo
