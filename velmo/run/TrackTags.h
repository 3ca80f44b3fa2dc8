#pragma once
// The tags of a CUE sheet's track: what the sheet says, then what its image's own tags say.

#include "velmo/engine/CueTracks.h"
#include "velmo/tags/SourceTags.h"

namespace velmo {

// Each field the sheet gives, the image's in the rest; the image's pictures (its cover goes to
// every track).
SourceTags TrackTags(const CueTags& sheet, SourceTags image);

}  // namespace velmo
