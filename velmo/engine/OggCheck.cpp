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

// The pages of the Ogg stream open on fd, from its start, as libogg finds them.
class OggPages {
 public:
  explicit OggPages(int fd) : fd_(fd) {}
  enum class Next { Page, Skipped, End, ReadFailed };
  // The next page into page; Skipped for bytes passed over to find one (a page that fails its
  // CRC, or what is no page at all).
  Next next(ogg_page& page) {
    for (;;) {
      if (const int taken = ogg_sync_pageout(sync_.get(), &page); taken != 0) return taken > 0 ? Next::Page : Next::Skipped;
      if (ended_) return Next::End;
      char* buffer = ogg_sync_buffer(sync_.get(), kReadSize);
      if (!buffer) return Next::ReadFailed;
      ssize_t got;
      do got = ::pread(fd_, buffer, size_t(kReadSize), offset_);
      while (got < 0 && errno == EINTR);
      if (got < 0) return Next::ReadFailed;
      offset_ += got;
      ogg_sync_wrote(sync_.get(), long(got));
      ended_ = got == 0;
    }
  }
  // What is left unread as a page once next gave End.
  const ogg_sync_state& left() { return *sync_.get(); }

 private:
  int fd_;
  off_t offset_ = 0;
  bool ended_ = false;
  SyncState sync_;
};

}  // namespace

Result<Completeness> CheckOggStream(int fd) {
  OggPages pages(fd);
  std::set<int> open;  // the logical streams begun and not yet ended
  bool anyPage = false;
  // Bytes that are no page after every stream begun has ended: a tag a tagger appended (ID3v1,
  // APE), which no decoder reads. Only a page after them makes them damage.
  bool trailer = false;
  ogg_page page;
  for (OggPages::Next next; (next = pages.next(page)) != OggPages::Next::End;) {
    if (next == OggPages::Next::ReadFailed)
      return Failure(QStringLiteral("its Ogg stream could not be read again to check it"));
    const bool allEnded = anyPage && open.empty();
    if (next == OggPages::Next::Skipped && allEnded) {
      trailer = true;
      continue;
    }
    if (next == OggPages::Next::Skipped || trailer)
      return Failure(QStringLiteral("its Ogg stream is damaged: a page fails its check"));
    anyPage = true;
    const int serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page)) open.insert(serial);
    if (ogg_page_eos(&page)) open.erase(serial);
  }
  // What is left in the buffer began a page that never ended, or is the end of a trailer too
  // short for libogg to tell from a page's start.
  const ogg_sync_state& left = pages.left();
  const bool pageLeft = left.fill - left.returned >= 4 && std::memcmp(left.data + left.returned, "OggS", 4) == 0;
  if (left.fill > left.returned && (!anyPage || !open.empty() || pageLeft))
    return Failure(QStringLiteral("its Ogg stream is cut inside a page"));
  if (!anyPage || !open.empty()) return Failure(QStringLiteral("its Ogg stream ends before its last page"));
  return Completeness::Unchecked;
}

bool IsChainedOggStream(int fd) {
  OggPages pages(fd);
  bool pastFirstPages = false;
  ogg_page page;
  for (OggPages::Next next; (next = pages.next(page)) != OggPages::Next::End && next != OggPages::Next::ReadFailed;) {
    if (next == OggPages::Next::Skipped) continue;
    if (!ogg_page_bos(&page)) pastFirstPages = true;
    else if (pastFirstPages) return true;
  }
  return false;
}

bool IsOggStream(int fd) {
  char capture[4];
  return ::pread(fd, capture, sizeof capture, 0) == ssize_t(sizeof capture) && std::memcmp(capture, "OggS", 4) == 0;
}

}  // namespace velmo
