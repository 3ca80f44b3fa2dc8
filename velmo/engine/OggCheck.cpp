#include "velmo/engine/OggCheck.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <ogg/ogg.h>
#include <set>
#include <unistd.h>

namespace velmo {
namespace {

constexpr long kReadSize = 65536;

class SyncState {
 public:
  SyncState() { ogg_sync_init(&state_); }
  ~SyncState() { ogg_sync_clear(&state_); }
  SyncState(const SyncState&) = delete;
  SyncState& operator=(const SyncState&) = delete;
  ogg_sync_state* get() { return &state_; }

 private:
  ogg_sync_state state_{};
};

}  // namespace

Result<Completeness> CheckOggStream(int fd) {
  SyncState sync;
  std::set<int> open;  // the logical streams begun and not yet ended
  bool anyPage = false;
  // Bytes that are no page after every stream begun has ended: a tag a tagger appended (ID3v1,
  // APE), which no decoder reads. Only a page after them makes them damage.
  bool trailer = false;
  off_t offset = 0;
  for (;;) {
    char* buffer = ogg_sync_buffer(sync.get(), kReadSize);
    if (!buffer) return Failure(QStringLiteral("its Ogg stream could not be read again to check it"));
    const ssize_t got = ::pread(fd, buffer, size_t(kReadSize), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure(QStringLiteral("its Ogg stream could not be read again to check it"));
    offset += got;
    ogg_sync_wrote(sync.get(), long(got));
    ogg_page page;
    for (int taken; (taken = ogg_sync_pageout(sync.get(), &page)) != 0;) {
      // Bytes skipped to find the next page: a page whose CRC failed, or what is no page at all.
      const bool allEnded = anyPage && open.empty();
      if (taken < 0 && allEnded) {
        trailer = true;
        continue;
      }
      if (taken < 0 || trailer) return Failure(QStringLiteral("its Ogg stream is damaged: a page fails its check"));
      anyPage = true;
      const int serial = ogg_page_serialno(&page);
      if (ogg_page_bos(&page)) open.insert(serial);
      if (ogg_page_eos(&page)) open.erase(serial);
    }
    if (got == 0) break;
  }
  // What is left in the buffer began a page that never ended, or is the end of a trailer too
  // short for libogg to tell from a page's start.
  const ogg_sync_state& left = *sync.get();
  const bool pageLeft = left.fill - left.returned >= 4 && std::memcmp(left.data + left.returned, "OggS", 4) == 0;
  if (left.fill > left.returned && (!anyPage || !open.empty() || pageLeft))
    return Failure(QStringLiteral("its Ogg stream is cut inside a page"));
  if (!anyPage || !open.empty()) return Failure(QStringLiteral("its Ogg stream ends before its last page"));
  return Completeness::Unchecked;
}

bool IsOggStream(int fd) {
  char capture[4];
  return ::pread(fd, capture, sizeof capture, 0) == ssize_t(sizeof capture) && std::memcmp(capture, "OggS", 4) == 0;
}

}  // namespace velmo
