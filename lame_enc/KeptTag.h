#pragma once
// The final Xing/LAME tag frame of the calling thread's last stream, for beWriteVBRHeader.

#include <cstdint>
#include <vector>

namespace lame_enc {

// Empty when the last stream wrote no tag, or when a newer stream has not been flushed yet.
std::vector<uint8_t>& KeptTagFrame();

}  // namespace lame_enc
