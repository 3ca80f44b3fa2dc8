/*
 * Finds the version number stored in an ELF binary's notes, reading the file directly without
 * loading it. ReadFileVersion opens the file and hands the descriptor and size to an ElfReader,
 * whose readHeader must succeed before findVersion, because it sets the class, byte order and
 * table positions the other methods rely on. The section table is searched first, then the program
 * headers, and both pass their note areas to one parser. File access goes through one
 * bounds-checked read, and 0 stands for every kind of failure as well as for no version.
 */
#include "platform/version/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace fileversion {
namespace {

// Note areas are small; a larger size in a header is garbage or not ours.
constexpr uint64_t kMaxNoteArea = 64 * 1024;
// Section and segment tables beyond this are not real binaries.
constexpr uint64_t kMaxTableEntries = 1 << 16;

// Closes the descriptor on every return path. Copying is disabled because two owners would close
// the same number twice; a negative value from a failed open is held but not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Bounds-checked reads of an ELF file of either class and byte order.
class ElfReader {
 public:
  ElfReader(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool readHeader() {
    unsigned char ident[EI_NIDENT];
    // The identification bytes have the same layout in every ELF file, so they can be read before
    // the class and byte order are known. The later decoding depends on both.
    if (!read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64) return false;
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return false;
    is64_ = ident[EI_CLASS] == ELFCLASS64;
    bigEndian_ = ident[EI_DATA] == ELFDATA2MSB;

    // Sized for the larger 64-bit header, so it holds either form.
    unsigned char h[sizeof(Elf64_Ehdr)];
    if (is64_) {
      if (!read(0, h, sizeof(Elf64_Ehdr))) return false;
      phoff_ = u64(h + offsetof(Elf64_Ehdr, e_phoff));
      shoff_ = u64(h + offsetof(Elf64_Ehdr, e_shoff));
      phentsize_ = u16(h + offsetof(Elf64_Ehdr, e_phentsize));
      phnum_ = u16(h + offsetof(Elf64_Ehdr, e_phnum));
      shentsize_ = u16(h + offsetof(Elf64_Ehdr, e_shentsize));
      shnum_ = u16(h + offsetof(Elf64_Ehdr, e_shnum));
    } else {
      if (!read(0, h, sizeof(Elf32_Ehdr))) return false;
      phoff_ = u32(h + offsetof(Elf32_Ehdr, e_phoff));
      shoff_ = u32(h + offsetof(Elf32_Ehdr, e_shoff));
      phentsize_ = u16(h + offsetof(Elf32_Ehdr, e_phentsize));
      phnum_ = u16(h + offsetof(Elf32_Ehdr, e_phnum));
      shentsize_ = u16(h + offsetof(Elf32_Ehdr, e_shentsize));
      shnum_ = u16(h + offsetof(Elf32_Ehdr, e_shnum));
    }
    return true;
  }

  // The version from the note sections, else from the note segments (a file without section headers).
  uint64_t findVersion() const {
    // Any 0 from the sections, be it a missing table, an unreadable entry or no matching note,
    // leads to the segments.
    if (const uint64_t v = fromSections()) return v;
    return fromSegments();
  }

 private:
  uint64_t fromSections() const {
    const uint64_t entrySize = is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // Entries may be larger than the structure known here but not smaller: the stride is the
    // file's entry size, while only the known part is read.
    if (shoff_ == 0 || shentsize_ < entrySize) return 0;
    uint64_t count = shnum_;
    if (count == 0) {
      // Extended numbering: the real count is the size field of section 0.
      unsigned char s[sizeof(Elf64_Shdr)];
      if (!read(shoff_, s, entrySize)) return 0;
      count = is64_ ? u64(s + offsetof(Elf64_Shdr, sh_size)) : u32(s + offsetof(Elf32_Shdr, sh_size));
    }
    if (count > kMaxTableEntries) count = kMaxTableEntries;
    for (uint64_t i = 0; i < count; ++i) {
      unsigned char s[sizeof(Elf64_Shdr)];
      // One unreadable entry ends the section search, since the table then runs past the file.
      if (!read(shoff_ + i * shentsize_, s, entrySize)) return 0;
      uint32_t type;
      uint64_t offset, size, align;
      if (is64_) {
        type = u32(s + offsetof(Elf64_Shdr, sh_type));
        offset = u64(s + offsetof(Elf64_Shdr, sh_offset));
        size = u64(s + offsetof(Elf64_Shdr, sh_size));
        align = u64(s + offsetof(Elf64_Shdr, sh_addralign));
      } else {
        type = u32(s + offsetof(Elf32_Shdr, sh_type));
        offset = u32(s + offsetof(Elf32_Shdr, sh_offset));
        size = u32(s + offsetof(Elf32_Shdr, sh_size));
        align = u32(s + offsetof(Elf32_Shdr, sh_addralign));
      }
      // Sections are chosen by type, not by name; the note's own name and type decide in
      // fromNotes.
      if (type != SHT_NOTE) continue;
      if (const uint64_t v = fromNotes(offset, size, align)) return v;
    }
    return 0;
  }

  uint64_t fromSegments() const {
    const uint64_t entrySize = is64_ ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
    if (phoff_ == 0 || phentsize_ < entrySize) return 0;
    // Needs no cap like the section count: phnum_ comes from a 16-bit field, so it is at most
    // 65535.
    for (uint64_t i = 0; i < phnum_; ++i) {
      unsigned char p[sizeof(Elf64_Phdr)];
      if (!read(phoff_ + i * phentsize_, p, entrySize)) return 0;
      uint32_t type;
      uint64_t offset, size, align;
      if (is64_) {
        type = u32(p + offsetof(Elf64_Phdr, p_type));
        offset = u64(p + offsetof(Elf64_Phdr, p_offset));
        size = u64(p + offsetof(Elf64_Phdr, p_filesz));
        align = u64(p + offsetof(Elf64_Phdr, p_align));
      } else {
        type = u32(p + offsetof(Elf32_Phdr, p_type));
        offset = u32(p + offsetof(Elf32_Phdr, p_offset));
        size = u32(p + offsetof(Elf32_Phdr, p_filesz));
        align = u32(p + offsetof(Elf32_Phdr, p_align));
      }
      if (type != PT_NOTE) continue;
      if (const uint64_t v = fromNotes(offset, size, align)) return v;
    }
    return 0;
  }

  // Walks the notes of one area: each is namesz, descsz, type, then name and descriptor, each
  // starting at the area's alignment (8 only for areas aligned so, 4 otherwise).
  uint64_t fromNotes(uint64_t offset, uint64_t size, uint64_t alignment) const {
    // A larger area is cut, not refused, so a note within the first 64 KB is still found.
    if (size > kMaxNoteArea) size = kMaxNoteArea;
    // Subtracting after the first comparison avoids offset + size, which could wrap around in 64
    // bits.
    if (offset > size_ || size > size_ - offset) return 0;
    std::vector<unsigned char> area(size);
    if (!read(offset, area.data(), size)) return 0;
    const uint64_t align = alignment == 8 ? 8 : 4;
    // Rounds up to a multiple of align, a power of two: 18 becomes 20 with 4 and 24 with 8.
    const auto padded = [align](uint64_t n) { return (n + align - 1) & ~(align - 1); };
    // The stored name length includes the terminating zero, so "Velmo" counts as 6.
    const uint64_t nameSize = std::strlen(kNoteName) + 1;
    uint64_t pos = 0;
    // pos never exceeds size, so the subtraction cannot wrap; 12 bytes are the three header words.
    // With alignment 4, a version note at 0 has its name at 12, its descriptor at 20 and its
    // successor at 28.
    while (size - pos >= 12) {
      const uint64_t namesz = u32(&area[pos]);
      const uint64_t descsz = u32(&area[pos + 4]);
      const uint32_t type = u32(&area[pos + 8]);
      const uint64_t name = pos + 12;
      const uint64_t desc = padded(name + namesz);
      // The lengths are 32-bit values in 64-bit sums, so they cannot overflow. This check also
      // keeps the name inside the area for the comparison below.
      if (desc > size || descsz > size - desc) return 0;
      if (namesz == nameSize && std::memcmp(&area[name], kNoteName, nameSize) == 0 &&
          type == kNoteType && descsz == 8)
        return uint64_t(u32(&area[desc])) << 32 | u32(&area[desc + 4]);
      // Done after the match, so a version note at the very end is found even if its padding is
      // missing.
      const uint64_t next = padded(desc + descsz);
      if (next > size) return 0;
      pos = next;
    }
    return 0;
  }

  bool read(uint64_t offset, void* buffer, uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    // pread may return fewer bytes than asked, so the loop continues until the whole length is
    // there.
    while (length > 0) {
      const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // an error, or the file shrank under us
      out += n;
      offset += uint64_t(n);
      length -= uint64_t(n);
    }
    return true;
  }

  // Builds the value from single bytes, so neither the host's byte order nor the alignment of p
  // matters: bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
  uint16_t u16(const unsigned char* p) const {
    return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
  }
  uint32_t u32(const unsigned char* p) const {
    return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  uint64_t u64(const unsigned char* p) const {
    return bigEndian_ ? uint64_t(u32(p)) << 32 | u32(p + 4) : uint64_t(u32(p + 4)) << 32 | u32(p);
  }

  // Borrowed: the caller keeps the descriptor open while the reader is in use.
  int fd_;
  uint64_t size_;
  bool is64_ = false;
  bool bigEndian_ = false;
  uint64_t phoff_ = 0, shoff_ = 0;
  // Wider than the 16-bit fields they come from, so that index times entry size is computed in 64
  // bits.
  uint64_t phentsize_ = 0, phnum_ = 0, shentsize_ = 0, shnum_ = 0;
};

}  // namespace

uint64_t ReadFileVersion(const char* path) {
  if (!path || !*path) return 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; only regular files are read.
  const FileDescriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  struct stat st;
  // Checks the opened descriptor and not the path, so the file tested is the one that is read.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  ElfReader elf(fd.get(), uint64_t(st.st_size));
  if (!elf.readHeader()) return 0;
  return elf.findVersion();
}

}  // namespace fileversion
