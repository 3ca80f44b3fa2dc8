#pragma once
// Builds small ELF files by hand, of either class and byte order, holding one note area that is
// reachable through a section header, a program header or both.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace velmo::test {

struct ElfNote {
  QByteArray name;  // without the terminating zero, which is added
  uint32_t type;
  QByteArray desc;
};

struct ElfShape {
  bool is64 = true;
  bool bigEndian = false;
  bool withSection = true;
  bool withSegment = false;
  uint32_t noteAlign = 4;
  std::vector<ElfNote> notes;
};

// Offsets of the fields a test may want to damage.
struct ElfLayout {
  uint64_t shoffField, shnumField, phoffField;
  uint64_t sectionTable;   // entry 0 is the null section, entry 1 the notes
  uint64_t sectionEntrySize;
  uint64_t notes, notesSize;
};

QByteArray BuildElf(const ElfShape& shape, ElfLayout* layout = nullptr);

// The descriptor of a version note: MS and LS words in the given byte order.
QByteArray VersionDesc(uint64_t version, bool bigEndian);

// Writes a value of the given width into bytes at offset, in the given byte order.
void Put(QByteArray& bytes, uint64_t offset, uint64_t value, int width, bool bigEndian);

}  // namespace velmo::test
