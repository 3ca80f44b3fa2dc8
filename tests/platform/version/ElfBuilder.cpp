/*
 * Builds small ELF files in memory with a chosen class, byte order and set of notes. BuildElf lays
 * out the ELF header, room for one program header, the notes at a fixed offset and then an
 * optional section table; segment and section both point at the same notes. Put writes every
 * multi-byte field in the byte order of the shape, so the result does not depend on the machine
 * running the tests. The optional ElfLayout reports where the parts and some header fields lie.
 */
#include "tests/platform/version/ElfBuilder.h"

#include <elf.h>

#include <cstddef>

namespace velmo::test {

// Writes the low width bytes of value and grows the array with zeros if they reach past its end.
// For 0x0102 and width 2, big-endian shifts by 8 and then 0 and gives 01 02; little-endian gives
// 02 01.
void Put(QByteArray& bytes, uint64_t offset, uint64_t value, int width, bool bigEndian) {
  if (bytes.size() < qsizetype(offset) + width) bytes.resize(qsizetype(offset) + width, '\0');
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (bigEndian ? width - 1 - i : i);
    bytes[qsizetype(offset) + i] = char((value >> shift) & 0xFF);
  }
}

// The high half comes first in either byte order; only the bytes within each half follow
// bigEndian. Little-endian, 0x0001000200030004 becomes 02 00 01 00 04 00 03 00.
QByteArray VersionDesc(uint64_t version, bool bigEndian) {
  QByteArray desc;
  Put(desc, 0, version >> 32, 4, bigEndian);
  Put(desc, 4, version & 0xFFFFFFFF, 4, bigEndian);
  return desc;
}

namespace {

// Rounds up to a multiple of align, which must not be 0: with align 4, 13 becomes 16 and 16 stays
// 16.
uint64_t Padded(uint64_t n, uint64_t align) { return (n + align - 1) / align * align; }

QByteArray NoteArea(const ElfShape& shape) {
  QByteArray area;
  for (const ElfNote& note : shape.notes) {
    const uint64_t start = uint64_t(area.size());
    // The recorded name size includes this closing zero byte but not the padding added later. For
    // "GNU" it is 4.
    const QByteArray name = note.name + '\0';
    Put(area, start, uint64_t(name.size()), 4, shape.bigEndian);
    Put(area, start + 4, uint64_t(note.desc.size()), 4, shape.bigEndian);
    Put(area, start + 8, note.type, 4, shape.bigEndian);
    area += name;
    // Padding is counted from the start of the area, not of the note. With an alignment of 8, the
    // 12 header bytes and the 4 of "GNU" end at 16, so the first descriptor follows without a gap.
    area.resize(qsizetype(Padded(uint64_t(area.size()), shape.noteAlign)), '\0');
    area += note.desc;
    area.resize(qsizetype(Padded(uint64_t(area.size()), shape.noteAlign)), '\0');
  }
  return area;
}

}  // namespace

QByteArray BuildElf(const ElfShape& shape, ElfLayout* layout) {
  const bool be = shape.bigEndian;
  // Starts as zeros, so each header field not set below reads as 0, including the table offsets
  // and counts when a segment or section is left out.
  QByteArray elf(shape.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr), '\0');
  elf[EI_MAG0] = ELFMAG0;
  elf[EI_MAG1] = ELFMAG1;
  elf[EI_MAG2] = ELFMAG2;
  elf[EI_MAG3] = ELFMAG3;
  elf[EI_CLASS] = shape.is64 ? ELFCLASS64 : ELFCLASS32;
  elf[EI_DATA] = be ? ELFDATA2MSB : ELFDATA2LSB;
  elf[EI_VERSION] = EV_CURRENT;

  const QByteArray notes = NoteArea(shape);
  // Leaves room for the headers in both classes: the larger pair, 64 bytes of ELF header and 56 of
  // program header, ends at 120, well before 256.
  const uint64_t notesOffset = 0x100;
  // Rounded up to a multiple of 8: 20 bytes of notes end at 0x114, so the table starts at 0x118.
  const uint64_t sectionTable = Padded(notesOffset + uint64_t(notes.size()), 8);
  const uint64_t shentsize = shape.is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  const uint64_t phentsize = shape.is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  const uint64_t phoff = elf.size();
  // File offsets in the ELF header are 8 bytes wide in the 64-bit class and 4 in the 32-bit one.
  const int word = shape.is64 ? 8 : 4;

  // Filled in whatever the shape asks for: without a section, sectionTable still tells where the
  // table would start. The members ending in Field are positions of header fields, not the values
  // stored there.
  ElfLayout l{};
  l.sectionTable = sectionTable;
  l.sectionEntrySize = shentsize;
  l.notes = notesOffset;
  l.notesSize = uint64_t(notes.size());
  if (shape.is64) {
    Put(elf, offsetof(Elf64_Ehdr, e_type), ET_EXEC, 2, be);
    Put(elf, offsetof(Elf64_Ehdr, e_version), EV_CURRENT, 4, be);
    Put(elf, offsetof(Elf64_Ehdr, e_ehsize), sizeof(Elf64_Ehdr), 2, be);
    l.phoffField = offsetof(Elf64_Ehdr, e_phoff);
    l.shoffField = offsetof(Elf64_Ehdr, e_shoff);
    l.shnumField = offsetof(Elf64_Ehdr, e_shnum);
    Put(elf, offsetof(Elf64_Ehdr, e_phentsize), phentsize, 2, be);
    Put(elf, offsetof(Elf64_Ehdr, e_shentsize), shentsize, 2, be);
    if (shape.withSegment) Put(elf, offsetof(Elf64_Ehdr, e_phnum), 1, 2, be);
  } else {
    Put(elf, offsetof(Elf32_Ehdr, e_type), ET_EXEC, 2, be);
    Put(elf, offsetof(Elf32_Ehdr, e_version), EV_CURRENT, 4, be);
    Put(elf, offsetof(Elf32_Ehdr, e_ehsize), sizeof(Elf32_Ehdr), 2, be);
    l.phoffField = offsetof(Elf32_Ehdr, e_phoff);
    l.shoffField = offsetof(Elf32_Ehdr, e_shoff);
    l.shnumField = offsetof(Elf32_Ehdr, e_shnum);
    Put(elf, offsetof(Elf32_Ehdr, e_phentsize), phentsize, 2, be);
    Put(elf, offsetof(Elf32_Ehdr, e_shentsize), shentsize, 2, be);
    if (shape.withSegment) Put(elf, offsetof(Elf32_Ehdr, e_phnum), 1, 2, be);
  }

  if (shape.withSegment) {
    Put(elf, l.phoffField, phoff, word, be);
    // The two classes differ in the order as well as the width of these fields, so each needs its
    // own offsets.
    if (shape.is64) {
      Put(elf, phoff + offsetof(Elf64_Phdr, p_type), PT_NOTE, 4, be);
      Put(elf, phoff + offsetof(Elf64_Phdr, p_offset), notesOffset, 8, be);
      Put(elf, phoff + offsetof(Elf64_Phdr, p_filesz), uint64_t(notes.size()), 8, be);
      Put(elf, phoff + offsetof(Elf64_Phdr, p_align), shape.noteAlign, 8, be);
    } else {
      Put(elf, phoff + offsetof(Elf32_Phdr, p_type), PT_NOTE, 4, be);
      Put(elf, phoff + offsetof(Elf32_Phdr, p_offset), notesOffset, 4, be);
      Put(elf, phoff + offsetof(Elf32_Phdr, p_filesz), uint64_t(notes.size()), 4, be);
      Put(elf, phoff + offsetof(Elf32_Phdr, p_align), shape.noteAlign, 4, be);
    }
  }

  // The notes are appended at the end of the array, so it must be exactly notesOffset long by now.
  // That is why the program header is written first and the gap after it filled with zeros.
  elf.resize(qsizetype(notesOffset), '\0');
  elf += notes;
  elf.resize(qsizetype(sectionTable), '\0');
  if (shape.withSection) {
    Put(elf, l.shoffField, sectionTable, word, be);
    Put(elf, l.shnumField, 2, 2, be);
    elf.resize(qsizetype(sectionTable + 2 * shentsize), '\0');  // entry 0 stays the null section
    // The note section is entry 1, right after the null section, which explains the count of 2
    // above.
    const uint64_t s = sectionTable + shentsize;
    if (shape.is64) {
      Put(elf, s + offsetof(Elf64_Shdr, sh_type), SHT_NOTE, 4, be);
      Put(elf, s + offsetof(Elf64_Shdr, sh_offset), notesOffset, 8, be);
      Put(elf, s + offsetof(Elf64_Shdr, sh_size), uint64_t(notes.size()), 8, be);
      Put(elf, s + offsetof(Elf64_Shdr, sh_addralign), shape.noteAlign, 8, be);
    } else {
      Put(elf, s + offsetof(Elf32_Shdr, sh_type), SHT_NOTE, 4, be);
      Put(elf, s + offsetof(Elf32_Shdr, sh_offset), notesOffset, 4, be);
      Put(elf, s + offsetof(Elf32_Shdr, sh_size), uint64_t(notes.size()), 4, be);
      Put(elf, s + offsetof(Elf32_Shdr, sh_addralign), shape.noteAlign, 4, be);
    }
  }
  if (layout) *layout = l;
  return elf;
}

}  // namespace velmo::test
