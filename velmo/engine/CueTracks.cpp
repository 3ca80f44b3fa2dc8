/*
 * Works out, in sample frames, which stretch of which image each audio track covers, and fills in
 * its tags. PlanCueTracks first checks the tracks and finds the highest audio number, then walks
 * them in order, looking at the neighbours before and after to place each one's bounds. Disc tags
 * are built once and copied as the base of each job's tags. The result depends only on the
 * arguments; no image is opened here.
 */
#include "velmo/engine/CueTracks.h"

#include <algorithm>

namespace velmo {

namespace {

QString TrackNumberText(int number) { return QStringLiteral("%1").arg(number, 2, 10, QChar(u'0')); }

CueImage ImageOf(const std::vector<CueImage>& images, int file) {
  CueImage image = file < int(images.size()) ? images[size_t(file)] : CueImage{};
  if (image.sampleRate <= 0) image.sampleRate = CueImage{}.sampleRate;
  return image;
}

CueTags DiscTags(const CueSheet& sheet) {
  CueTags tags;
  tags.album = sheet.title;
  tags.albumArtist = sheet.performer;
  tags.artist = sheet.performer;
  tags.composer = sheet.songwriter;
  tags.date = sheet.date;
  tags.genre = sheet.genre;
  tags.comment = sheet.comment;
  tags.catalog = sheet.catalog;
  if (!sheet.discNumber.isEmpty())
    tags.disc = sheet.totalDiscs.isEmpty() ? sheet.discNumber : sheet.discNumber + u'/' + sheet.totalDiscs;
  return tags;
}

CueTags TrackTags(const CueTags& disc, const CueTrack& track, int total) {
  CueTags tags = disc;
  tags.title = track.title;
  if (!track.performer.isEmpty()) tags.artist = track.performer;
  if (!track.songwriter.isEmpty()) tags.composer = track.songwriter;
  tags.isrc = track.isrc;
  tags.track = QStringLiteral("%1/%2").arg(track.number).arg(total);
  return tags;
}

}  // namespace

// One CD frame at 32000 Hz is 426.67 sample frames: (64000 + 75) / 150 gives 427.
int64_t CdFramesToSampleFrames(int64_t cdFrames, int rate) {
  // Twice over, so that adding one CD frame's worth rounds to the nearest: 75 is odd, no halves.
  return (cdFrames * rate * 2 + kCdFramesPerSecond) / (2 * kCdFramesPerSecond);
}

Result<CueTrackPlan> PlanCueTracks(const CueSheet& sheet, const std::vector<CueImage>& images,
                                   const CueTexts& texts) {
  const std::vector<CueTrack>& tracks = sheet.tracks;
  int highest = 0;
  for (const CueTrack& track : tracks) {
    // The parser makes no such track; a sheet put together otherwise may.
    const CueIndex* start = track.index(1);
    // Data tracks are checked too, because the loop below dereferences index(1) of the previous
    // and next track whatever their type.
    if (!start || start->file < 0 || size_t(start->file) >= sheet.files.size())
      return Failure(texts.trackWithoutStart.arg(sheet.path, TrackNumberText(track.number)));
    if (track.isAudio()) highest = std::max(highest, track.number);
  }
  if (highest == 0) return Failure(texts.noAudioTracks.arg(sheet.path));

  const CueTags disc = DiscTags(sheet);
  CueTrackPlan plan;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const CueTrack& track = tracks[t];
    if (!track.isAudio()) {
      plan.notes << texts.dataTrackSkipped.arg(sheet.path, TrackNumberText(track.number));
      continue;
    }
    const CueIndex& start = *track.index(1);
    const CueImage image = ImageOf(images, start.file);
    const QString& imageName = sheet.files[size_t(start.file)].name;
    const auto frameAt = [&](int64_t cdFrame) { return CdFramesToSampleFrames(cdFrame, image.sampleRate); };

    int64_t firstCdFrame = start.cdFrame;
    const bool firstInFile = t == 0 || tracks[t - 1].index(1)->file != start.file;
    if (firstInFile) {
      // With INDEX 01 at CD frame 150 of a 44.1 kHz image, the hidden track gets sample frames 0
      // to 88200; at 149 the first track starts at 0 instead and keeps the lead-in.
      if (t == 0 && start.cdFrame >= kCueHiddenTrackCdFrames) {
        CueTrackJob hidden{imageName, start.file, 0, frameAt(start.cdFrame), 0, disc};
        hidden.tags.track = QStringLiteral("0/%1").arg(highest);
        plan.jobs.push_back(std::move(hidden));
      } else {
        firstCdFrame = 0;
      }
    }
    CueTrackJob job{imageName, start.file, frameAt(firstCdFrame), image.frames, track.number,
                    TrackTags(disc, track, highest)};
    if (t + 1 < tracks.size()) {
      const CueIndex& next = *tracks[t + 1].index(1);
      // A data track that follows also ends this one. When the next track starts in another file,
      // the end stays the image's length, or unset if that is unknown.
      if (next.file == start.file) job.endFrame = frameAt(next.cdFrame);
    }
    // Tests INDEX 01 rather than firstFrame, which may have been moved back to 0.
    if (image.frames && frameAt(start.cdFrame) >= *image.frames)
      return Failure(texts.trackBeyondImage.arg(sheet.path, TrackNumberText(track.number), imageName));
    plan.jobs.push_back(std::move(job));
  }
  return plan;
}

}  // namespace velmo
