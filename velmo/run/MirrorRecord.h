#pragma once
// A destination run's records of its sources (SourceRecord in each MP3): how a job names its
// source in them, the digest of the settings that shape its audio, and, from the file that holds
// a name, whose MP3 that is. With them a re-run over a mirror finds each source's own MP3 again,
// whatever order or share of the list it has, and leaves other sources' files alone.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/tags/SourceRecord.h"

#include <QString>
#include <functional>

namespace velmo {

// The source as its record names it: relative to the folder of the root it was added from (so
// the root's own name is part of it, as it is of the kept tree), absolute for a source added alone.
QString RecordedSourceName(const QString& source, const QString& rootFolder);

// A digest of what shapes the audio: channel mode, bit rates, VBR and its quality, preset,
// resampling and whether ReplayGain values are written. Sixteen hex digits.
QString SettingsDigest(const EncoderSettings& settings, bool replayGain);

// A digest of the file's bytes (32 hex digits); empty when it cannot be read.
QString ContentDigest(const QString& path);

// The record the MP3 of this source gets: its size, time and content as they are now. Nothing for
// a source that cannot be stated.
std::optional<SourceRecord> RecordOfSource(const QString& source, const QString& recordedName,
                                           const QString& settingsDigest);
// The same for a source whose content digest is known already (a moved source, matched by it).
std::optional<SourceRecord> RecordOfSource(const QString& source, const QString& recordedName,
                                           const QString& settingsDigest, const QString& contentDigest);

// True when a record names this source: by the job's own recorded name, or by the source's
// absolute name, which no other source can have (the record of a time it was given alone, found
// now through its folder). A relative name never counts for a source given alone: another
// library mirrored into the same destination may hold that name.
bool RecordNamesSource(const QString& recordName, const QString& recordedName, const QString& source);

enum class NameHolder {
  Nobody,      // no file of that name
  ThisSource,  // an MP3 recorded as made from the job's source
  Other,       // an MP3 recorded as made from another source
  Unrecorded,  // a file without Velmo's record: never replaced or skipped on without a word
};
NameHolder HolderOf(const std::optional<SourceRecord>& record, bool exists, const QString& recordedName,
                    const QString& source);
// One stat and, for a file or link that exists, one small read. Anything else at the name is
// Nobody's: creating the MP3 there fails and says why.
NameHolder HolderOfFile(const QString& path, const QString& recordedName, const QString& source);

struct ClaimedName {
  QString path;
  NameHolder holder = NameHolder::Nobody;  // Nobody, ThisSource, or Unrecorded at the asked name
};

// The name a job of this source takes, from the name it asks for: the first of it, " (2)",
// " (3)", … that is free or holds this source's own MP3, passing over names that other sources'
// MP3s hold and those unavailable (another job of the run takes or asks for it). The asked name
// itself is taken too when an unrecorded file holds it; the caller decides what then happens. The
// search ends at the first free name, so a source's MP3 is found again as long as the names
// before it stay held.
ClaimedName ClaimDestination(const QString& asked,
                             const std::function<bool(const QString&)>& unavailable,
                             const std::function<NameHolder(const QString&)>& holderOf);

// True when the MP3's record names this source, as it is now (same size and time), made with
// these settings, and the MP3 is not older than the source.
bool RecordUpToDate(const SourceRecord& record, const QString& mp3, const QString& source,
                    const QString& recordedName, const QString& settingsDigest);

// True when the source is now smaller than the record says it was: cut since its MP3 was made.
// Some formats (PAF, IRCAM) read a cut file without a word, so re-encoding would shorten a good MP3.
bool RecordedSourceShrank(const SourceRecord& record, const QString& source);

}  // namespace velmo
