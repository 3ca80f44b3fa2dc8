#pragma once
// One job of a run, as the run start builds it from its row, and the options that hold for the
// whole run. The run keeps one list of these; the window and the command line only read it.

#include "velmo/engine/CueTracks.h"
#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/SourceReaders.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace velmo {

// How far a job has come; the run updates it on the main thread as the threads report.
struct JobStatus {
  // Skipped: nothing to encode (the same source listed again, or its MP3 up to date); it never
  // fails a run.
  enum End { Waiting, Running, Completed, Failed, Stopped, Skipped };
  End end = Waiting;
  uint64_t bytesDone = 0;   // sample bytes done
  uint64_t bytesTotal = 0;  // sample bytes in all, as the job's thread counts them
  QString failure;          // the report of a failed job, naming its file; why a lossy source was left out
  bool copied = false;      // Completed by copying an MP3 source as it is, not by encoding it
  bool keptUnchecked = false;  // Completed, its source kept from its deletion: its length cannot be checked
};

struct JobRecord {
  QString Source;       // full path of the source
  QString Destination;  // full path of the MP3 (the row's "ResultPath")
  QString RootFolder;   // the folder the row was added from; empty for a row added as a file
  EncoderSettings Settings{};  // the row's record, its sample rate set from the row
  uint32_t SampleRate = 44100; // the row's probed rate in hertz
  uint64_t ExpectedBytes = 0;  // PCM bytes the run start counted for the job
  int Row = -1;                // the row's position in the job list when the run started
  bool ReportedWhenAdded = false;  // its source was reported when its row was added: not again
  // In a run with a destination folder: the source as its MP3's record names it
  // (RecordedSourceName), and the name the job asked for before any " (2)"; both empty otherwise,
  // and the MP3 carries no record.
  QString RecordedSource;
  QString AskedDestination;
  bool ReplacesUnrecorded = false;  // its name is held by an MP3 without a record, which it replaces
  // A track of a CUE sheet: Source is its image, of which it encodes the track's frames, tagged by
  // the sheet before the image's own tags. None: the source whole.
  std::optional<CueTrackJob> Track;
  SourceCoding Coding = SourceCoding::Lossless;  // as the run start found the source
  JobStatus Status;
};

// What a run does with lossy sources (the stored LossySources' values, in this order).
enum class LossySources {
  Encode,  // encoded again like any source
  Copy,    // an MP3 source is copied as it is; the other lossy sources are encoded
  Skip,    // every lossy source is left out, its job Skipped
};

// What holds for every job of a run; one record, handed to Start.
struct RunOptions {
  int JobsAtOnce = 1;         // encoder threads; 0 for one per core
  bool WmaSupported = false;  // WMA sources go through the WMA reader
  bool CopyTags = true;       // each MP3 gets its source's tags
  bool DeleteSource = false;  // a source encoded to the end is deleted (may change during a run)
  bool ReplayGain = false;    // each MP3 gets ReplayGain track and album values
  // The chosen destination folder, or empty: the folders the naming made below it (or below a
  // source's folder) are created when a job is taken.
  QString DestinationFolder;
  // Scans entered folders reached through links (--follow-links); off: a source whose folder is
  // reached through one now (swapped after the scan) is not read.
  bool FollowLinks = false;
  bool SkipUpToDate = false;  // a job whose MP3 is not older than its source is Skipped, not encoded
  // In a run with a destination folder, an MP3 without Velmo's record at a job's name is replaced;
  // off: it is kept, reported, and its job Skipped.
  bool Overwrite = false;
  bool FolderCovers = false;  // a source without a picture gets its folder's cover.jpg and the like
  int CoverMaxPixels = 0;     // pictures larger on their longer side are scaled down; 0: no limit
  QStringList CopyFiles;      // globs of files copied from each source folder where its MP3s go
  // A long source may be encoded as pieces that several threads take at once (when threads would
  // otherwise wait); off: every job is encoded whole by one thread.
  bool SplitLong = true;
  // A CUE sheet's tracks are encoded one MP3 each, and their image is not also encoded whole; off:
  // the image of a sheet's tracks is encoded whole, once.
  bool UseCueSheets = true;
  LossySources Lossy = LossySources::Encode;
  // After the run, the MP3s below DestinationFolder whose recorded source lies under one of
  // MirrorRoots and is gone are removed (MirrorClean); Force lifts the limit on how many.
  bool MirrorClean = false;
  bool Force = false;
  QStringList MirrorRoots;  // the folders the run's sources were added from
};

}  // namespace velmo
