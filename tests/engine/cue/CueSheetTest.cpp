// A sheet's bytes into its model: the encodings rippers write, every command the program uses,
// and lines it cannot take, each reported with its number.
#include "velmo/engine/CueSheet.h"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// Byte strings go straight to ParseCueSheet together with this path, so no test here reads a file;
// the path only has to come back in sheet.path and at the head of each reason. Sheets that should
// parse go through Parsed and are checked field by field, while those to be refused call
// ParseCueSheet directly and have their whole reason compared.
const QString kPath = QStringLiteral("/rips/CD.cue");

// A refusal is recorded with its reason and an empty sheet is returned, since the ASSERT_ macros
// need a void function. Callers therefore ASSERT the number of files or tracks before they index
// them.
CueSheet Parsed(const QByteArray& bytes) {
  Result<CueSheet> sheet = ParseCueSheet(bytes, kPath);
  EXPECT_TRUE(sheet.ok()) << sheet.reason().toStdString();
  return sheet.ok() ? *sheet : CueSheet{};
}

// Each UTF-16 code unit becomes two bytes after the byte order mark. They are appended as single
// chars, so the zero half of an ASCII letter is kept and does not end a string.
QByteArray Utf16(const QString& text, bool littleEndian) {
  QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  for (const QChar c : text) {
    // For 日, U+65E5, high is 0x65 and low 0xE5: little endian writes E5 65, big endian 65 E5.
    const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
    bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
  }
  return bytes;
}

TEST(CueSheetTest, ReadsEachEncodingARipperWrites) {
  // “Café” in the album, ü and a character outside Latin-1 (日) where the encoding holds them.
  const QString text = QStringLiteral("TITLE \"\u201CCaf\u00E9\u201D\"\nPERFORMER \"M\u00FCller \u65E5\"\n"
                                      "FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  struct Case {
    const char* name;
    QByteArray bytes;
    // Set per case because Windows-1252 has no 日; the title is the same in all of them.
    QString performer;
  };
  // The Windows-1252 literal is split after \x93 because a hex escape takes in every hex digit
  // that follows, and C, a and f are hex digits. A 0x93 with no lead byte before it is what makes
  // those bytes invalid as UTF-8.
  const Case cases[] = {
      {"UTF-8", text.toUtf8(), QStringLiteral("M\u00FCller \u65E5")},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8(), QStringLiteral("M\u00FCller \u65E5")},
      {"UTF-16 LE", Utf16(text, true), QStringLiteral("M\u00FCller \u65E5")},
      {"UTF-16 BE", Utf16(text, false), QStringLiteral("M\u00FCller \u65E5")},
      // Not valid UTF-8: Windows-1252, whose 0x93/0x94 are curly quotes.
      {"Windows-1252", QByteArray("TITLE \"\x93" "Caf\xE9\x94\"\nPERFORMER \"M\xFCller\"\n"
                                  "FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
       QStringLiteral("M\u00FCller")},
  };
  for (const Case& c : cases) {
    const CueSheet sheet = Parsed(c.bytes);
    EXPECT_EQ(sheet.title, QStringLiteral("\u201CCaf\u00E9\u201D")) << c.name;
    EXPECT_EQ(sheet.performer, c.performer) << c.name;
    ASSERT_EQ(sheet.files.size(), 1u) << c.name;
    EXPECT_EQ(sheet.files[0].name, "CD.wav") << c.name;
  }
}

TEST(CueSheetTest, KeepsEveryCommandItUsesAndPassesOverTheRest) {
  const CueSheet sheet = Parsed(
      "REM GENRE \"Progressive Rock\"\r\n"
      "REM DATE 1973\r\n"
      "REM DISCNUMBER 2\r\n"
      "REM TOTALDISCS 3\r\n"
      "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
      "REM REPLAYGAIN_ALBUM_GAIN -7.2 dB\r\n"
      "CATALOG 0724384260927\r\n"
      "CDTEXTFILE \"CD.cdt\"\r\n"
      "PERFORMER The Band\r\n"
      "TITLE \"Side  Two\"\r\n"
      "SONGWRITER \"A. Writer\"\r\n"
      "FILE Disc Image.wav WAVE\r\n"
      "  track 01 audio\r\n"
      "    Title \"First\"\r\n"
      "    PERFORMER \"Guest\"\r\n"
      "    SONGWRITER Someone Else\r\n"
      "    ISRC GBAYE7300001\r\n"
      "    FLAGS DCP PRE\r\n"
      "    PREGAP 00:02:00\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    TITLE \"Second\"\r\n"
      "    REM COMMENT \"Not the disc's\"\r\n"
      "    INDEX 00 04:10:20\r\n"
      "    INDEX 01 04:12:00\r\n"
      "    INDEX 02 05:00:00\r\n"
      "    POSTGAP 00:01:30\r\n"
      "FILE \"data.bin\" BINARY\r\n"
      "  TRACK 03 MODE1/2352\r\n"
      "    INDEX 01 00:00:00\r\n");
  EXPECT_EQ(sheet.path, kPath);
  EXPECT_EQ(sheet.genre, "Progressive Rock");
  EXPECT_EQ(sheet.date, "1973");
  EXPECT_EQ(sheet.discNumber, "2");
  EXPECT_EQ(sheet.totalDiscs, "3");
  // The REM COMMENT inside track 2 comes later in the sheet and must not replace the disc's.
  EXPECT_EQ(sheet.comment, "ExactAudioCopy v1.6");
  EXPECT_EQ(sheet.catalog, "0724384260927");
  EXPECT_EQ(sheet.performer, "The Band");
  EXPECT_EQ(sheet.title, "Side  Two");
  EXPECT_EQ(sheet.songwriter, "A. Writer");
  ASSERT_EQ(sheet.files.size(), 2u);
  // An unquoted name may hold spaces: the last word is the type and all before it the name.
  EXPECT_EQ(sheet.files[0].name, "Disc Image.wav");
  EXPECT_EQ(sheet.files[0].type, "WAVE");
  EXPECT_EQ(sheet.files[1].name, "data.bin");
  EXPECT_EQ(sheet.files[1].type, "BINARY");

  ASSERT_EQ(sheet.tracks.size(), 3u);
  const CueTrack& first = sheet.tracks[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_TRUE(first.isAudio());
  // Lines that are passed over, such as CDTEXTFILE, still count, and CR LF ends one line, not two.
  EXPECT_EQ(first.line, 13);
  EXPECT_EQ(first.title, "First");
  EXPECT_EQ(first.performer, "Guest");
  EXPECT_EQ(first.songwriter, "Someone Else");
  EXPECT_EQ(first.isrc, "GBAYE7300001");
  // A second holds 75 CD frames, so 00:02:00 is 150.
  EXPECT_EQ(first.pregapCdFrames, 150);
  const CueTrack& second = sheet.tracks[1];
  EXPECT_EQ(second.title, "Second");
  EXPECT_EQ(second.postgapCdFrames, 75 + 30);
  ASSERT_EQ(second.indexes.size(), 3u);
  // index() takes the number written in the sheet, not a position: track 3 has a single entry and
  // still answers to index(1).
  EXPECT_EQ(second.index(0)->cdFrame, (4 * 60 + 10) * 75 + 20);
  EXPECT_EQ(second.index(1)->cdFrame, (4 * 60 + 12) * 75);
  EXPECT_EQ(second.index(2)->cdFrame, 5 * 60 * 75);
  EXPECT_EQ(second.index(1)->file, 0);
  const CueTrack& data = sheet.tracks[2];
  // A data track stays in the model with its type; leaving it out is the work of PlanCueTracks.
  EXPECT_FALSE(data.isAudio());
  EXPECT_EQ(data.type, "MODE1/2352");
  EXPECT_EQ(data.index(1)->file, 1);
}

TEST(CueSheetTest, NamesTheLineItCannotTake) {
  const QByteArray head = "TITLE \"A\"\nFILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  struct Case {
    QByteArray sheet;
    QString reason;
  };
  // "Cannot be read" is for a malformed line: seconds end at 59 and frames at 74, so 03:61:00 and
  // 03:00:75 fail. "Out of place" is for a well-formed line in the wrong spot: before its FILE or
  // TRACK, a repeated number, or a time not later than the one before in the same file. 00:02:74
  // is frame 224, one short of the 225 of 00:03:00, and an equal time is refused too. A missing
  // INDEX 01 belongs to no line, so its reason names the track.
  const Case cases[] = {
      {"TITLE \"Unclosed\n", "/rips/CD.cue, line 1 cannot be read: TITLE \"Unclosed"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 03:61:00\n",
       "/rips/CD.cue, line 6 cannot be read: INDEX 01 03:61:00"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 03:00:75\n",
       "/rips/CD.cue, line 6 cannot be read: INDEX 01 03:00:75"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 3:00\n", "/rips/CD.cue, line 6 cannot be read: INDEX 01 3:00"},
      {head + "  TRACK 02 AUDIO\n    INDEX one 03:00:00\n",
       "/rips/CD.cue, line 6 cannot be read: INDEX one 03:00:00"},
      {head + "  TRACK two AUDIO\n", "/rips/CD.cue, line 5 cannot be read: TRACK two AUDIO"},
      {head + "  TRACK 02\n", "/rips/CD.cue, line 5 cannot be read: TRACK 02"},
      {head + "    PREGAP 2s\n", "/rips/CD.cue, line 5 cannot be read: PREGAP 2s"},
      {head + "FILE \"\" WAVE\n", "/rips/CD.cue, line 5 cannot be read: FILE \"\" WAVE"},
      {"TRACK 01 AUDIO\n", "/rips/CD.cue, line 1 is out of place: TRACK 01 AUDIO"},
      {"FILE \"CD.wav\" WAVE\nINDEX 01 00:00:00\n", "/rips/CD.cue, line 2 is out of place: INDEX 01 00:00:00"},
      {"FILE \"CD.wav\" WAVE\nPREGAP 00:02:00\n", "/rips/CD.cue, line 2 is out of place: PREGAP 00:02:00"},
      {head + "  TRACK 01 AUDIO\n", "/rips/CD.cue, line 5 is out of place: TRACK 01 AUDIO"},
      {head + "    INDEX 01 00:01:00\n", "/rips/CD.cue, line 5 is out of place: INDEX 01 00:01:00"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n  TRACK 03 AUDIO\n    INDEX 00 00:02:74\n",
       "/rips/CD.cue, line 8 is out of place: INDEX 00 00:02:74"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "/rips/CD.cue, line 6 is out of place: INDEX 01 00:00:00"},
      {head + "  TRACK 02 AUDIO\n    TITLE \"No start\"\n", "/rips/CD.cue: track 02 has no INDEX 01"},
  };
  for (const Case& c : cases) {
    const Result<CueSheet> sheet = ParseCueSheet(c.sheet, kPath);
    EXPECT_EQ(sheet.reason(), c.reason) << c.sheet.toStdString();
  }
}

// The second FILE line comes between the two indexes of track 2 and does not close the track, so
// one track can have indexes in two files.
TEST(CueSheetTest, TakesTheSameTimesInANewFile) {
  // Each file's times count from its own start, so a second file may go back to 00:00:00.
  const CueSheet sheet = Parsed(
      "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 04:00:00\n"
      "FILE \"2.wav\" WAVE\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(sheet.tracks.size(), 2u);
  EXPECT_EQ(sheet.tracks[1].index(0)->file, 0);
  EXPECT_EQ(sheet.tracks[1].index(1)->file, 1);
}

}  // namespace
}  // namespace velmo::test
