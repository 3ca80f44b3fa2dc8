#pragma once
// After a mirror's run: the MP3s below the destination whose recorded source lies under one of
// the run's roots and is gone, and their removal. Only MP3s carrying Velmo's record are looked at
// (SourceRecord), and nothing outside the destination; a root that is missing, unreadable or
// empty (a disk not mounted) lets nothing go, and neither does a removal of more than a tenth of
// the mirror or more than kMostRemovedUnforced files, unless forced.

#include "velmo/diagnostics/Result.h"
#include "velmo/run/JobRecord.h"
#include "velmo/tags/SourceRecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo {

inline constexpr int kMostRemovedUnforced = 100;

struct GoneSourceMp3 {
  QString mp3;
  QString source;       // where its record says its source was
  SourceRecord record;  // the MP3's
};

// The MP3s to remove, in path order. Fails, naming the root or the count, when a safeguard holds.
// movingAway: MP3s that a dry run would move first, neither removed nor counted as gone.
Result<QList<GoneSourceMp3>> Mp3sOfGoneSources(const QString& destination, const QStringList& roots, bool force,
                                               const QSet<QString>& movingAway = {});

// Removes each MP3, then the folders below the destination its removal left empty. Fails with the
// first reason; onRemoved is called for each MP3 that went.
Result<> RemoveMirrorMp3s(const QString& destination, const QList<GoneSourceMp3>& mp3s,
                          const std::function<void(const GoneSourceMp3&)>& onRemoved);

// Both for a run that ends with its options' MirrorClean: nothing when the run has no destination.
Result<> CleanMirror(const RunOptions& options, const std::function<void(const GoneSourceMp3&)>& onRemoved);

}  // namespace velmo
