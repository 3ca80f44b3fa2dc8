// beWriteVBRHeader: puts the kept Xing/LAME tag frame over the placeholder frame of a closed file.
#include "lame_enc/KeptTag.h"
#include "lame_enc/lame_enc.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kId3HeaderSize = 10;
constexpr size_t kFrameHeaderSize = 4;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAt(int fd, uint8_t* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Where the audio starts: after an ID3v2 tag (header, syncsafe size, optional footer), else at 0.
off_t FirstFrameOffset(int fd) {
  uint8_t id3[kId3HeaderSize];
  if (!ReadAt(fd, id3, sizeof id3, 0)) return 0;
  if (id3[0] != 'I' || id3[1] != 'D' || id3[2] != '3' || id3[3] == 0xFF || id3[4] == 0xFF)
    return 0;
  if ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) return 0;
  const off_t body = (off_t{id3[6]} << 21) | (off_t{id3[7]} << 14) | (off_t{id3[8]} << 7) | id3[9];
  const bool footer = id3[5] & 0x10;
  return static_cast<off_t>(kId3HeaderSize) + body + (footer ? off_t{kId3HeaderSize} : 0);
}

// The placeholder LAME writes is a frame of the tag's own header (sync, version, layer, bit rate
// and sample rate) and size whose body after the header is still blank, or already holds a tag
// (the header is being rewritten).
bool IsPlaceholderFor(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& tag) {
  if (frame.size() != tag.size() || tag.size() <= kFrameHeaderSize) return false;
  if (frame[0] != tag[0] || frame[1] != tag[1] || (frame[2] & 0xFC) != (tag[2] & 0xFC))
    return false;
  const auto body = frame.begin() + kFrameHeaderSize;
  if (std::all_of(body, frame.end(), [](uint8_t b) { return b == 0; })) return true;
  for (const char* marker : {"Xing", "Info"}) {
    const auto at = std::search(body, frame.end(), marker, marker + 4);
    if (at != frame.end()) {
      const auto tagAt = tag.begin() + (at - frame.begin());
      return std::equal(tagAt, tagAt + 4, "Xing") || std::equal(tagAt, tagAt + 4, "Info");
    }
  }
  return false;
}

}  // namespace

extern "C" BE_ERR beWriteVBRHeader(const char* lpszFileName) {
  const std::vector<uint8_t>& tag = lame_enc::KeptTagFrame();
  if (tag.empty()) return BE_ERR_INVALID_HANDLE;
  if (!lpszFileName) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  Fd file(::open(lpszFileName, O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  const off_t offset = FirstFrameOffset(file.get());
  std::vector<uint8_t> placeholder(tag.size());
  if (!ReadAt(file.get(), placeholder.data(), placeholder.size(), offset) ||
      !IsPlaceholderFor(placeholder, tag))
    return BE_ERR_INVALID_FORMAT;
  return WriteAt(file.get(), tag.data(), tag.size(), offset) ? BE_ERR_SUCCESSFUL
                                                             : BE_ERR_INVALID_FORMAT;
}
