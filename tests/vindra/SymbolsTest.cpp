// What the built libraries export and the versions they carry.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace velmo::test {
namespace {

// name -> nm's type letter, for the defined dynamic symbols of a library in the binaries folder.
std::map<std::string, char> DefinedDynamicSymbols(const QString& library) {
  QByteArray out;
  // The -D option reads the dynamic symbol table, and --defined-only drops what the library
  // imports. A failed run marks the test as failed but does not stop it.
  EXPECT_EQ(RunProgram("nm", {"-D", "--defined-only", QDir(BinDir()).filePath(library)}, &out), 0) << out.data();
  std::map<std::string, char> symbols;
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A symbol line has three fields: address, type letter and name. The empty piece after the
    // last newline has only one and is skipped.
    if (fields.size() == 3 && fields[1].size() == 1) symbols[fields[2].toStdString()] = fields[1][0];
  }
  return symbols;
}

TEST(VindraSymbols, VindraExportsExactlyItsNineFunctions) {
  const std::set<std::string> expected{"vindra_Init",         "vindra_DeInit",           "vindra_SetParams",
                                       "vindra_Open",         "vindra_GetOutputParams",  "vindra_GetHeaderAttr",
                                       "vindra_ReadSamples",  "vindra_Close",            "vindra_GetStreamNumbers"};
  std::set<std::string> functions;
  // Code symbols count here: T and t for text, W for weak, i for indirect functions. Data symbols
  // are left out.
  for (const auto& [name, type] : DefinedDynamicSymbols("libvindra.so"))
    if (type == 'T' || type == 'W' || type == 'i' || type == 't') functions.insert(name);
  // Comparing whole sets fails on an extra function as well as on a missing one.
  EXPECT_EQ(functions, expected);
}

TEST(VindraSymbols, RuntimeExportsOnlyItsEntryPoint) {
  std::set<std::string> functions;
  for (const auto& [name, type] : DefinedDynamicSymbols("libwmvcore.so"))
    if (type == 'T' || type == 'W' || type == 'i' || type == 't') functions.insert(name);
  EXPECT_EQ(functions, std::set<std::string>{"WMCreateSyncReader"});
}

// The file version from the library's version note, as {most significant, least significant} words.
std::pair<quint32, quint32> FileVersion(const QString& library) {
  QByteArray out;
  EXPECT_EQ(RunProgram("readelf", {"--notes", "--wide", QDir(BinDir()).filePath(library)}, &out), 0);
  const QString text = QString::fromLatin1(out);
  // The lazy [\s\S]*? crosses line breaks, so the eight bytes come from the first description
  // after the matching Velmo note.
  const auto match =
      QRegularExpression(R"(Velmo\s+0x00000008[\s\S]*?description data: ((?:[0-9a-f]{2} ?){8}))").match(text);
  EXPECT_TRUE(match.hasMatch()) << out.data();
  const QByteArray bytes = QByteArray::fromHex(match.captured(1).toLatin1());
  // Without a match the capture is empty, and the expectation above does not return, so this keeps
  // word() from reading past the end.
  if (bytes.size() != 8) return {0, 0};
  // Words are little-endian: bytes 00 00 01 00 give 0x00010000. The quint8 casts stop bytes of
  // 0x80 and above from being sign-extended.
  auto word = [&](int at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
  };
  return {word(0), word(4)};
}

TEST(VindraSymbols, RuntimeCarriesVersionNineOrLater) {
  const auto [ms, ls] = FileVersion("libwmvcore.so");
  // 0x8FFFF is major 8 with the highest minor, 65535, so anything greater has major 9 or more.
  EXPECT_GT(ms, 0x8FFFFu);
  EXPECT_EQ(ms >> 16, 9u);
  (void)ls;
}

TEST(VindraSymbols, LibraryCarriesItsVersion) {
  const auto [ms, ls] = FileVersion("libvindra.so");
  // The high half is the major number, so the two words together read 1.0.0.1.
  EXPECT_EQ(ms, 0x00010000u);
  EXPECT_EQ(ls, 0x00000001u);
}

}  // namespace
}  // namespace velmo::test
