/*
 * Pairs the stored name of each CUE text with a pointer to its field, so writing through a pointer
 * changes the caller's CueTexts, which must outlive the returned list.
 */
#include "velmo/engine/CueTexts.h"

namespace velmo {

std::vector<std::pair<QString, QString*>> NamedTexts(CueTexts& texts) {
  return {{QStringLiteral("CueLineUnreadable"), &texts.lineUnreadable},
          {QStringLiteral("CueLineOutOfPlace"), &texts.lineOutOfPlace},
          {QStringLiteral("CueTrackWithoutStart"), &texts.trackWithoutStart},
          {QStringLiteral("CueNoAudioTracks"), &texts.noAudioTracks},
          {QStringLiteral("CueDataTrackSkipped"), &texts.dataTrackSkipped},
          {QStringLiteral("CueTrackBeyondImage"), &texts.trackBeyondImage},
          {QStringLiteral("CueImageMissing"), &texts.imageMissing}};
}

}  // namespace velmo
