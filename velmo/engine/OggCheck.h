#pragma once
// An Ogg stream (Vorbis, Opus, FLAC in Ogg) read once more page by page with libogg, which checks
// every page's CRC: libsndfile reads a cut or damaged Ogg file without a word, to where it ends.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/SourceCompleteness.h"

namespace velmo {

// Reads the Ogg stream open on fd from its start (with pread: the descriptor's position is left
// alone). Unchecked when every page is whole with a good CRC and every logical stream that begins
// ends on a page marked as its last: an Ogg file states no length to check, so it is whole but
// never shown so. Fails with why it is not whole: a page that fails its CRC or bytes that are no
// page, a last page cut short, a stream without its last page.
Result<Completeness> CheckOggStream(int fd);

// Whether the Ogg stream open on fd is chained: a logical stream begins after pages of another, as
// in Ogg files joined end to end. Streams multiplexed side by side all begin on the first pages.
// Reads up to the second link's first page, the whole file for one link.
bool IsChainedOggStream(int fd);

// Whether the file open on fd begins with an Ogg page, whatever reader decodes it.
bool IsOggStream(int fd);

}  // namespace velmo
