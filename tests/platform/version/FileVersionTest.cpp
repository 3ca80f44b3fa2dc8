/*
 * Checks how a version number is read out of an ELF file's notes, using built binaries, files that
 * are no ELF at all, and images made by BuildElf. Fixture bytes go into a temporary folder through
 * write, come back through VersionOf and are compared with a packed number, where 0 stands for no
 * version found. The damage cases start from a good image, change bytes at offsets reported by
 * ElfLayout or drawn at random, and treat a wrong nonzero number as the failure to catch.
 */
#include "platform/version/FileVersion.h"
#include "tests/platform/version/ElfBuilder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

namespace velmo::test {
namespace {

using fileversion::MakeFileVersion;

uint64_t VersionOf(const QString& path) {
  return fileversion::ReadFileVersion(QFile::encodeName(path).constData());
}

class FileVersion : public ::testing::Test {
 protected:
  // The default name is used again by each call and truncated, so a path from an earlier call then
  // shows the newer bytes. A short write throws, which fails the test instead of letting it run on
  // a partial fixture.
  QString write(const QByteArray& bytes, const QString& name = "file") {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      throw std::runtime_error("cannot write fixture");
    return path;
  }
  static QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
};

constexpr uint64_t kVersion = MakeFileVersion(1, 3, 2, 45);

ElfNote VersionNote(uint64_t version, bool bigEndian) {
  return {"Velmo", fileversion::kNoteType, VersionDesc(version, bigEndian)};
}

TEST_F(FileVersion, OurBinariesCarryTheVersionTheyWereGiven) {
  EXPECT_EQ(VersionOf(VERSIONED_EXE), kVersion);
  EXPECT_EQ(VersionOf(VERSIONED_LIB), MakeFileVersion(9, 0, 20, 300));
  EXPECT_EQ(VersionOf(PLAIN_EXE), 0u);
  EXPECT_EQ(VersionOf(BinDir() + "/velmo-reg"), MakeFileVersion(0, 2, 0, 11));
}

TEST_F(FileVersion, StrippingKeepsTheNoteAndRemovingItLeavesNone) {
  const QString stripped = dir_.filePath("stripped");
  ASSERT_TRUE(QFile::copy(VERSIONED_EXE, stripped));
  // strip rewrites the file in place, hence the copy; objcopy below writes to a file of its own
  // and can take the original.
  ASSERT_EQ(RunProgram("strip", {"--strip-all", stripped}), 0);
  EXPECT_EQ(VersionOf(stripped), kVersion);

  const QString removed = dir_.filePath("removed");
  ASSERT_EQ(RunProgram("objcopy", {"--remove-section", fileversion::kNoteSection, VERSIONED_EXE, removed}), 0);
  EXPECT_EQ(VersionOf(removed), 0u);
}

TEST_F(FileVersion, FilesWithoutAVersionGiveZero) {
  // Nobody opens this fifo for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("fifo")).constData(), 0600), 0);
  std::mt19937 random(7);
  // A believable start (magic, 64-bit, little-endian, version 1) gets the random bytes after it
  // read as header fields. The literal is split because E is a hex digit and would otherwise join
  // the \x7f escape.
  QByteArray garbage("\x7f" "ELF\x02\x01\x01", 7);
  while (garbage.size() < 4096) garbage += char(random());
  const QString paths[] = {
      dir_.filePath("missing"),
      dir_.path(),                // a folder
      dir_.filePath("fifo"),      // must not wait for a writer
      "/dev/null",
      "/dev/zero",
      write("", "empty"),
      write("plain text, not a binary\n", "text"),
      write("\x7f" "ELF", "magic-only"),
      write(garbage, "garbage"),
  };
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(VersionOf(path), 0u);
  }
  EXPECT_EQ(fileversion::ReadFileVersion(nullptr), 0u);
  EXPECT_EQ(fileversion::ReadFileVersion(""), 0u);
}

TEST_F(FileVersion, EveryClassByteOrderAndWayToTheNotes) {
  for (const bool is64 : {true, false})
    for (const bool bigEndian : {false, true})
      for (const auto& [withSection, withSegment] : {std::pair{true, false}, {false, true}, {true, true}})
        for (const uint32_t align : {4u, 8u}) {
          SCOPED_TRACE(testing::Message() << "64-bit " << is64 << " big-endian " << bigEndian
                                          << " section " << withSection << " segment " << withSegment
                                          << " align " << align);
          ElfShape shape{is64, bigEndian, withSection, withSegment, align, {}};
          // Notes that are not ours come first and must be walked past.
          shape.notes = {{"GNU", 3, QByteArray(20, '\x5a')},
                        {"Velmo", 2, VersionDesc(MakeFileVersion(7, 7, 7, 7), bigEndian)},
                        {"Velm", 1, VersionDesc(MakeFileVersion(6, 6, 6, 6), bigEndian)},
                        {"Velmo", 1, QByteArray(4, '\x01')},
                        VersionNote(kVersion, bigEndian)};
          EXPECT_EQ(VersionOf(write(BuildElf(shape))), kVersion);
        }
}

TEST_F(FileVersion, DamagedHeadersGiveZero) {
  ElfLayout l;
  const ElfShape shape{true, false, true, false, 4, {VersionNote(kVersion, false)}};
  const QByteArray good = BuildElf(shape, &l);
  ASSERT_EQ(VersionOf(write(good)), kVersion);

  // A 64-bit section header keeps the area's file offset at byte 24 and its size at byte 32.
  const uint64_t note = l.sectionTable + l.sectionEntrySize;  // the notes' section header
  const uint64_t huge = ~uint64_t(0);
  struct Damage {
    const char* what;
    uint64_t offset;
    uint64_t value;
    int width;
  };
  // Several values aim at arithmetic that wraps. With 64-byte entries, huge - 16 + 64 comes to 47
  // in 64 bits and would look inside the file; a name size of 0xFFFFFFFF rounded up to 4 becomes 0
  // in 32 bits. The descriptor has 8 bytes, so a size of 12 reaches 4 past the area.
  const Damage damages[] = {
      {"class", 4, 3, 1},
      {"byte order", 5, 0, 1},
      {"section table offset beyond the file", l.shoffField, huge - 16, 8},
      {"section table offset at the end", l.shoffField, uint64_t(good.size()), 8},
      {"no sections, extended count zero", l.shnumField, 0, 2},
      {"note area offset beyond the file", note + 24, huge, 8},
      {"note area size beyond the file", note + 32, huge, 8},
      {"note area cut inside the descriptor", note + 32, l.notesSize - 4, 8},
      {"name size huge", l.notes, 0xFFFFFFFF, 4},
      {"descriptor size huge", l.notes + 4, 0xFFFFFFF0, 4},
      {"descriptor size past the area", l.notes + 4, 12, 4},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    QByteArray bad = good;
    Put(bad, d.offset, d.value, d.width, false);
    EXPECT_EQ(VersionOf(write(bad)), 0u);
  }

  // Extended numbering: a section count of 0 says section 0's size holds the real count.
  for (const uint64_t count : {uint64_t(2), huge}) {
    QByteArray extended = good;
    Put(extended, l.shnumField, 0, 2, false);
    // A count of 2 just covers the null entry and the notes; the huge one claims far more entries
    // than the file holds, yet entry 1 must still be found.
    Put(extended, l.sectionTable + 32, count, 8, false);
    EXPECT_EQ(VersionOf(write(extended)), kVersion) << count;
  }
}

TEST_F(FileVersion, TruncatedCopiesGiveZeroOrTheirVersion) {
  const QByteArray binary = readAll(VERSIONED_EXE);
  ASSERT_GT(binary.size(), 1000);
  for (qsizetype length = 0; length < binary.size(); length += 16) {
    const uint64_t v = VersionOf(write(binary.left(length)));
    EXPECT_TRUE(v == 0 || v == kVersion) << "length " << length << ": " << v;
  }
}

TEST_F(FileVersion, RandomDamageToTheHeadersIsSurvived) {
  std::mt19937 random(2024);
  for (const bool is64 : {true, false}) {
    ElfLayout l;
    // Byte order follows the class, so the two passes cover 64-bit little-endian and 32-bit
    // big-endian.
    const ElfShape shape{is64, !is64, true, true, 4, {VersionNote(kVersion, !is64)}};
    const QByteArray good = BuildElf(shape, &l);
    const uint64_t descBegin = l.notes + 12 + 8;  // header, padded "Velmo\0"
    for (int round = 0; round < 1500; ++round) {
      QByteArray bad = good;
      for (int flips = 1 + int(random() % 4); flips > 0; --flips) {
        uint64_t at;
        // Draws again while the offset falls in the 8 descriptor bytes: a change there makes a
        // different but well-formed version, which the check below would count as an error.
        do at = random() % uint64_t(bad.size());
        while (at >= descBegin && at < descBegin + 8);
        bad[qsizetype(at)] = char(random());
      }
      const uint64_t v = VersionOf(write(bad));
      ASSERT_TRUE(v == 0 || v == kVersion) << "round " << round << ": " << v;
    }
  }
}

}  // namespace
}  // namespace velmo::test
