#pragma once
// What an ASF file's header objects promise of its data: how many data packets of which size
// follow the header, and how long the content plays. FFmpeg's demuxer ends a file cut between two
// packets as if it were whole, and drops the header's duration once the file is much shorter than
// its header says; these figures tell such a cut.

#include "platform/com/Stream.h"

#include <cstdint>
#include <optional>

namespace wmf {

struct AsfLayout {
  std::uint64_t dataPackets = 0;  // 0: not stated (a broadcast, a file still being written)
  std::uint32_t packetSize = 0;   // 0: the packets' sizes vary
  std::uint64_t dataEnd = 0;      // where the last stated packet ends; 0 when not known
  std::int64_t duration = 0;      // 100-ns units, without the preroll; 0 when not stated
};

// Reads the header object's File Properties object and the Data object's header from the start of
// the stream (leaving its position anywhere); nothing when they cannot be found.
std::optional<AsfLayout> ReadAsfLayout(IStream* stream);

}  // namespace wmf
