#include "platform/wmf/AsfLayout.h"

#include <array>
#include <cstring>
#include <limits>

namespace wmf {
namespace {

using Guid = std::array<std::uint8_t, 16>;
// As stored in the file: 75B22630-668E-11CF-A6D9-00AA0062CE6C and so on.
constexpr Guid kHeaderObject{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFilePropertiesObject{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kDataObject{0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

constexpr std::uint64_t kObjectHeader = 24;     // GUID and 64-bit size
constexpr std::uint64_t kHeaderObjectSize = 30;  // and a 32-bit count and two reserved bytes
constexpr std::uint64_t kFilePropertiesSize = 104;
constexpr std::uint64_t kDataObjectHeader = 50;
constexpr std::uint32_t kBroadcastFlag = 1;
// A header holds a handful of objects; a count beyond this is damage, not a header to walk.
constexpr std::uint32_t kMaxHeaderObjects = 1024;

std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

bool ReadAt(IStream* stream, std::uint64_t offset, void* buffer, ULONG size) {
  if (offset > std::uint64_t(std::numeric_limits<LONGLONG>::max())) return false;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr))) return false;
  ULONG read = 0;
  return SUCCEEDED(stream->Read(buffer, size, &read)) && read == size;
}

bool Is(const std::uint8_t* p, const Guid& guid) { return std::memcmp(p, guid.data(), guid.size()) == 0; }

}  // namespace

std::optional<AsfLayout> ReadAsfLayout(IStream* stream) {
  std::uint8_t header[kHeaderObjectSize];
  if (!ReadAt(stream, 0, header, sizeof header) || !Is(header, kHeaderObject)) return std::nullopt;
  const std::uint64_t headerSize = Le(header + 16, 8);
  const auto objects = static_cast<std::uint32_t>(Le(header + 24, 4));
  if (headerSize < kHeaderObjectSize || objects > kMaxHeaderObjects) return std::nullopt;

  // The header's objects follow one another; only the File Properties object is read.
  std::optional<AsfLayout> layout;
  std::uint64_t offset = kHeaderObjectSize;
  for (std::uint32_t i = 0; i < objects && offset + kObjectHeader <= headerSize; ++i) {
    std::uint8_t object[kFilePropertiesSize];
    if (!ReadAt(stream, offset, object, kObjectHeader)) return std::nullopt;
    const std::uint64_t size = Le(object + 16, 8);
    if (size < kObjectHeader || size > headerSize - offset) return std::nullopt;
    if (Is(object, kFilePropertiesObject) && size >= kFilePropertiesSize) {
      if (!ReadAt(stream, offset, object, kFilePropertiesSize)) return std::nullopt;
      const auto flags = static_cast<std::uint32_t>(Le(object + 88, 4));
      AsfLayout found;
      if (!(flags & kBroadcastFlag)) {
        // Both figures are left unset while a file is broadcast (or being written).
        found.dataPackets = Le(object + 56, 8);
        const std::uint64_t play = Le(object + 64, 8);
        const std::uint64_t preroll = Le(object + 80, 8) * 10'000;  // given in milliseconds
        if (play > preroll && play - preroll < std::uint64_t(std::numeric_limits<std::int64_t>::max()))
          found.duration = static_cast<std::int64_t>(play - preroll);
      }
      const auto minimum = static_cast<std::uint32_t>(Le(object + 92, 4));
      const auto maximum = static_cast<std::uint32_t>(Le(object + 96, 4));
      if (minimum == maximum) found.packetSize = minimum;
      layout = found;
    }
    offset += size;
  }
  if (!layout) return std::nullopt;

  std::uint8_t data[kDataObjectHeader];
  if (!ReadAt(stream, headerSize, data, sizeof data) || !Is(data, kDataObject)) return std::nullopt;
  // The data object counts its packets too; where the two differ, the larger promise holds.
  const std::uint64_t packets = Le(data + 40, 8);
  if (layout->dataPackets != 0 && packets > layout->dataPackets) layout->dataPackets = packets;
  if (layout->dataPackets != 0 && layout->packetSize != 0 &&
      layout->dataPackets <= (std::numeric_limits<std::uint64_t>::max() - headerSize - kDataObjectHeader) /
                                 layout->packetSize)
    layout->dataEnd = headerSize + kDataObjectHeader + layout->dataPackets * layout->packetSize;
  return layout;
}

}  // namespace wmf
