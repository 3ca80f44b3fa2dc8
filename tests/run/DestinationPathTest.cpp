// Where a job's MP3 goes: the destination folder, the tree below a row's root, names from tags.
#include "tests/support/WmaFixtures.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/tags/ReadTags.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// With no destination the result stays in the source's folder. With one, it goes straight into
// that folder, or, if keepTree is set and the source lies below the root, under the folders
// between the two: "/m/Artist/Album/01.flac" less the root "/m" leaves "Artist/Album", which goes
// below "/out".
TEST(DestinationPath, WithoutAPatternTheSourcesNameGoesBesideItOrIntoTheFolderOrTheKeptTree) {
  struct Case {
    const char* name;
    const char* source;
    // Empty for a row added as a single file, which has no tree to keep.
    const char* root;
    const char* destination;
    bool keepTree;
    const char* expected;
  };
  // The extension starts at the last dot of the file's name, not of the path, so the dot in
  // "/m/a.b/noext" is left alone. A root must match whole folder names: "/mu" is not above
  // "/music/x.wav", which therefore lands flat in "/out".
  const Case cases[] = {
      // Beside the source, as a row's "ResultPath" starts.
      {"beside", "/m/a/01.flac", "", "", false, "/m/a/01.mp3"},
      {"the last dot only", "/m/a/x.y.wav", "", "", false, "/m/a/x.y.mp3"},
      {"no extension", "/m/a.b/noext", "", "", false, "/m/a.b/noext.mp3"},
      {"in the root folder", "/a.wav", "", "", false, "/a.mp3"},
      {"a bare name: in the folder it is relative to", "a.wav", "", "", false, "./a.mp3"},
      {"a dot-file's whole name is its extension", "/m/.wav", "", "", false, "/m/.mp3"},
      {"a root does not matter beside the source", "/m/Artist/01.wav", "/m", "", true, "/m/Artist/01.mp3"},
      // Into the destination folder, as the options dialog moves a row.
      {"flat", "/m/a/01.flac", "", "/out", false, "/out/01.mp3"},
      {"trailing slashes", "/m/a/01.flac", "", "/out//", false, "/out/01.mp3"},
      {"the root as destination", "/m/a/01.flac", "", "/", false, "/01.mp3"},
      {"tree off: flat though added from a folder", "/m/Artist/Album/01.flac", "/m", "/out", false, "/out/01.mp3"},
      {"tree on: a file row stays flat", "/m/Artist/Album/01.flac", "", "/out", true, "/out/01.mp3"},
      // The tree below the root.
      {"tree kept", "/m/Artist/Album/01.flac", "/m", "/out", true, "/out/Artist/Album/01.mp3"},
      {"root with a slash", "/m/Artist/Album/01.flac", "/m/", "/out/", true, "/out/Artist/Album/01.mp3"},
      {"a source in the root itself", "/m/01.flac", "/m", "/out", true, "/out/01.mp3"},
      {"the file system's root as root", "/m/Artist/01.flac", "/", "/out", true, "/out/m/Artist/01.mp3"},
      {"a source outside its root", "/n/Artist/01.flac", "/m", "/out", true, "/out/01.mp3"},
      {"a root that is only a prefix of the name", "/music/x.wav", "/mu", "/out", true, "/out/x.mp3"},
  };
  for (const Case& c : cases) {
    // The pattern stays empty in these cases, so the name comes from the source.
    NamingChoices choices;
    choices.destinationFolder = QString::fromUtf8(c.destination);
    choices.keepTree = c.keepTree;
    EXPECT_EQ(ResultPath(QString::fromUtf8(c.source), QString::fromUtf8(c.root), choices),
              QString::fromUtf8(c.expected))
        << c.name;
  }
}

// Track and disc carry totals and the date is a full one, so patterns have to pick out the part
// they need. The album artist is left empty to show its fallback to the artist.
SourceTags FullTags() {
  SourceTags tags;
  tags.artist = "Band";
  tags.album = "Live";
  tags.title = "Song";
  tags.track = "3/12";
  tags.disc = "1/2";
  tags.date = "2001-05-03";
  tags.genre = "Rock";
  return tags;
}

TEST(DestinationPath, PatternsTakeEveryPlaceholderFromTheTags) {
  struct Case {
    const char* pattern;
    const char* expected;  // below /out
  };
  // The track is the number before the slash, padded to two digits: "3/12" gives "03". The disc is
  // not padded, so "1/2" gives "1", and the year is taken out of "2001-05-03". In "<<title>>" the
  // inner pair is the placeholder and the outer brackets stay as text. "///" has no part left to
  // name the file, so the source's name is used.
  const Case cases[] = {
      {"<artist>/<album>/<track> <title>", "Band/Live/03 Song.mp3"},
      {"<albumartist> - <title>", "Band - Song.mp3"},  // no album artist: the artist
      {"<disc>-<track>", "1-03.mp3"},
      {"<year> <genre>", "2001 Rock.mp3"},
      {"<filename> (<title>)", "01 (Song).mp3"},
      {"<ARTIST>/<Title>", "Band/Song.mp3"},
      {"<title>.mp3", "Song.mp3"},  // ".mp3" is not doubled
      {"<title>.MP3", "Song.mp3"},
      {"<nothing> <title", "<nothing> <title.mp3"},  // not a placeholder: as written
      {"<<title>>", "<Song>.mp3"},
      {"/<artist>//<title>/", "Band/Song.mp3"},  // empty parts make no folder
      {"///", "01.mp3"},
  };
  NamingChoices choices;
  choices.destinationFolder = "/out";
  for (const Case& c : cases) {
    choices.namePattern = QString::fromUtf8(c.pattern);
    EXPECT_EQ(ResultPath("/m/a/01.flac", "", choices, FullTags()), "/out/" + QString::fromUtf8(c.expected))
        << c.pattern;
  }

  SourceTags various = FullTags();
  various.albumArtist = "Various";
  // Once the album artist is set it comes before the artist, so the two placeholders now differ.
  choices.namePattern = "<albumartist>/<artist>";
  EXPECT_EQ(ResultPath("/m/a/01.flac", "", choices, various), "/out/Various/Band.mp3");

  // Without a destination the pattern's folders go below the source's folder.
  choices.namePattern = "<artist>/<title>";
  // An empty destination changes the base alone: the pattern still makes "Band/Song.mp3", now
  // below "/m/a".
  choices.destinationFolder.clear();
  EXPECT_EQ(ResultPath("/m/a/01.flac", "", choices, FullTags()), "/m/a/Band/Song.mp3");
}

// A pattern gives the whole path below the destination: the kept tree is not put above it, and
// <folder> brings the tree back where the pattern wants it.
TEST(DestinationPath, APatternReplacesTheTreeAndFolderBringsItBack) {
  struct Case {
    const char* pattern;
    const char* source;
    const char* root;
    const char* expected;  // below /out
  };
  // Slashes that come from <folder> do make folders, unlike slashes inside a tag. With "a/b" as
  // the folder, "x<folder>y" becomes "xa/by". Where the folder is empty, its part of the path
  // drops out.
  const Case cases[] = {
      {"<albumartist>/<album>/<track> - <title>", "/m/Artist/Album (1994)/02.flac", "/m", "Band/Live/03 - Song.mp3"},
      {"<folder>/<track> - <title>", "/m/Artist/Album (1994)/02.flac", "/m", "Artist/Album (1994)/03 - Song.mp3"},
      {"<FOLDER>/<filename>", "/m/Artist/Album/02.flac", "/m/", "Artist/Album/02.mp3"},
      {"x<folder>y/<title>", "/m/a/b/02.flac", "/m", "xa/by/Song.mp3"},
      {"<folder>/<title>", "/m/02.flac", "/m", "Song.mp3"},          // in the root: no folder
      {"<folder>/<title>", "/m/a/02.flac", "", "Song.mp3"},          // a row added as a file
      {"<folder>", "/m/a/02.flac", "/m", "a.mp3"},                   // the folder as the name
      {"<folder>/<title>", "/m/.hidden/02.flac", "/m", "hidden/Song.mp3"},  // no hidden names made
  };
  NamingChoices choices;
  choices.destinationFolder = "/out";
  // keepTree is on in each case, yet the first shows no "Artist/Album (1994)" in its result: with
  // a pattern the setting has no effect.
  choices.keepTree = true;
  for (const Case& c : cases) {
    choices.namePattern = QString::fromUtf8(c.pattern);
    EXPECT_EQ(ResultPath(QString::fromUtf8(c.source), QString::fromUtf8(c.root), choices, FullTags()),
              "/out/" + QString::fromUtf8(c.expected))
        << c.pattern << " " << c.source;
  }
  // Without a pattern the tree is kept as before.
  choices.namePattern.clear();
  EXPECT_EQ(ResultPath("/m/x/y/01.flac", "/m", choices, FullTags()), "/out/x/y/01.mp3");
}

TEST(DestinationPath, AnUnknownPlaceholderIsRefusedNamingTheValidOnes) {
  // A bracket without its partner is plain text: "a > b < c" has no "<" that is closed later, and
  // "<title> <" ends in a lone one. Case does not matter in the names.
  for (const char* good : {"", "<artist>/<album>/<track> <title>", "<FOLDER>/<Filename>", "a > b < c",
                           "<<title>>", "<title> <", "no placeholder"})
    EXPECT_TRUE(CheckPattern(QString::fromUtf8(good))) << good;
  // ResultPath leaves an unknown name in the path as written, so a typing error is refused by
  // CheckPattern alone.
  const struct {
    const char* pattern;
    const char* named;
  } bad[] = {{"<artst>/<title>", "<artst>"}, {"<title> - <Tracks>", "<Tracks>"}, {"<>", "<>"},
             {"<artist name>", "<artist name>"}};
  for (const auto& c : bad) {
    const Result<> checked = CheckPattern(QString::fromUtf8(c.pattern));
    // An assertion, because the reason read next belongs to a failed result.
    ASSERT_FALSE(checked) << c.pattern;
    // The message quotes the placeholder as typed, with its case, and lists the valid ones in a
    // fixed order. Adding a placeholder means changing this text too.
    EXPECT_EQ(checked.reason(), QStringLiteral("unknown placeholder %1 in the pattern; the placeholders are "
                                               "<artist> <albumartist> <album> <title> <track> <disc> "
                                               "<year> <genre> <filename> <folder>")
                                    .arg(QString::fromUtf8(c.named)));
  }
}

TEST(DestinationPath, MissingFieldsAndOddNumbersHaveTheirStandIns) {
  struct Case {
    const char* name;
    SourceTags tags;
    const char* expected;
  };
  // Numbers are read as numbers: "007" becomes 7 and then "07", and "02/03" becomes "2". The year
  // is found inside other text, so "May 1999" gives "1999".
  SourceTags numbers;
  numbers.track = "007";
  numbers.disc = "02/03";
  numbers.date = "May 1999";
  // With no number to be found, the tag's own text is used, so track "A1" stays "A1" and is not
  // replaced by "00".
  SourceTags words;
  words.track = "A1";
  words.disc = "B";
  words.date = "circa";
  // Blanks count as missing, so this case ends like the one without tags: the title falls back to
  // the source's name "01", the track to "00" and the others to "Unknown".
  SourceTags blank;
  blank.artist = "  ";
  blank.title = "\t";
  blank.albumArtist = " ";
  const Case cases[] = {
      {"no tags", {}, "Unknown/Unknown/Unknown/01 - 00 - Unknown - Unknown - Unknown"},
      {"numbers", numbers, "Unknown/Unknown/Unknown/01 - 07 - 2 - 1999 - Unknown"},
      {"no number", words, "Unknown/Unknown/Unknown/01 - A1 - B - circa - Unknown"},
      {"only blanks", blank, "Unknown/Unknown/Unknown/01 - 00 - Unknown - Unknown - Unknown"},
  };
  NamingChoices choices;
  choices.destinationFolder = "/out";
  choices.namePattern = "<artist>/<albumartist>/<album>/<title> - <track> - <disc> - <year> - <genre>";
  for (const Case& c : cases)
    EXPECT_EQ(ResultPath("/m/01.wav", "", choices, c.tags), "/out/" + QString::fromUtf8(c.expected) + ".mp3")
        << c.name;
}

TEST(DestinationPath, ValuesNeverMakeFoldersHiddenNamesOrStepsUp) {
  struct Case {
    const char* name;
    QString artist, album, title;
    const char* expected;  // below /out, from "<artist>/<album>/<title>"
  };
  // Values are cleaned before they join the path, so a slash in a tag becomes "_" while one in the
  // pattern still parts folders. Leading dots are then dropped: "../../etc" turns into ".._.._etc"
  // and ends as "_.._etc". A value of nothing but dots would be left empty and becomes "_".
  const Case cases[] = {
      {"slash", "AC/DC", "Back/In/Black", "Hells Bells", "AC_DC/Back_In_Black/Hells Bells.mp3"},
      {"control characters", "a\nb", QString("x") + QChar(0x7f) + "y", "t\tu\x01v", "a_b/x_y/t_u_v.mp3"},
      {"C1 controls", QString("a") + QChar(0x85) + "b", "c", "d", "a_b/c/d.mp3"},
      {"parent folder", "..", "../../etc", "...", "_/_.._etc/_.mp3"},
      {"hidden", ".git", ".album", ".title", "git/album/title.mp3"},
      {"a dot inside stays", "Mr. X", "No. 5", "Op. 1.2", "Mr. X/No. 5/Op. 1.2.mp3"},
  };
  NamingChoices choices;
  choices.destinationFolder = "/out";
  choices.namePattern = "<artist>/<album>/<title>";
  for (const Case& c : cases) {
    SourceTags tags;
    tags.artist = c.artist;
    tags.album = c.album;
    tags.title = c.title;
    EXPECT_EQ(ResultPath("/m/01.wav", "", choices, tags), "/out/" + QString::fromUtf8(c.expected)) << c.name;
  }
  // The pattern's own names follow the same rules: none is hidden or a step up.
  choices.namePattern = "../.<title>";
  // The pattern is "../.<title>": its first part is all dots and becomes "_", and the second,
  // ".x", loses its dot.
  SourceTags tags;
  tags.title = "x";
  EXPECT_EQ(ResultPath("/m/01.wav", "", choices, tags), "/out/_/x.mp3");
  // <filename> of a dot-file.
  choices.namePattern = "<filename>";
  // The name without its extension is ".hidden", and it loses its dot like a tag's value would.
  EXPECT_EQ(ResultPath("/m/.hidden.wav", "", choices, {}), "/out/hidden.mp3");
}

TEST(DestinationPath, LongNamesAreCutAtACharacterWithinTheNameLimit) {
  struct Case {
    const char* name;
    QString unit;   // repeated to pass the limit
    int expectedFolderBytes, expectedFileBytes;
  };
  // The limit is 255 bytes of UTF-8 for one name, not 255 characters. The ".mp3" takes 4 of them,
  // which leaves 251 for the title: for "é" that is 125 characters, 250 bytes, and 254 with the
  // extension.
  const Case cases[] = {
      {"ASCII", "a", 255, 255},
      {"two bytes", QString::fromUtf8("é"), 254, 254},        // 127 × 2; 125 × 2 + ".mp3"
      {"three bytes", QString::fromUtf8("東"), 255, 253},     // 85 × 3; 83 × 3 + ".mp3"
      {"four bytes", QString::fromUtf8("😀"), 252, 255},      // 63 × 4; 62 × 4 + 3 + ".mp3" below
  };
  NamingChoices choices;
  choices.destinationFolder = "/out";
  choices.namePattern = "<album>/<title>";
  for (const Case& c : cases) {
    SourceTags tags;
    // 300 repeats pass the limit even at one byte each.
    tags.album = c.unit.repeated(300);
    // The three letters in front make the cut title fit exactly: 3 + 62 × 4 = 251, and 255 with
    // ".mp3".
    tags.title = (c.unit == QString::fromUtf8("😀") ? QString("abc") : QString()) + c.unit.repeated(300);
    const QString path = ResultPath("/m/01.wav", "", choices, tags);
    const QStringList parts = path.split('/');
    // "/out/<album>/<title>.mp3" splits into four parts, the first of them empty because of the
    // leading slash.
    ASSERT_EQ(parts.size(), 4) << c.name;
    const QByteArray folder = parts[2].toUtf8();
    const QByteArray file = parts[3].toUtf8();
    EXPECT_EQ(folder.size(), c.expectedFolderBytes) << c.name;
    EXPECT_EQ(file.size(), c.expectedFileBytes) << c.name;
    EXPECT_TRUE(parts[3].endsWith(".mp3")) << c.name;
    // Cut between characters: the UTF-8 reads back as the same text.
    EXPECT_EQ(QString::fromUtf8(folder), parts[2]) << c.name;
    // "😀" is two UTF-16 units; a cut between them would leave half a pair, which does not survive
    // the way through UTF-8 and back.
    EXPECT_EQ(QString::fromUtf8(file), parts[3]) << c.name;
    EXPECT_FALSE(parts[3].contains(QChar::ReplacementCharacter)) << c.name;
  }
  // "a😀" takes 1 + 4 = 5 bytes. With 4 allowed, the emoji does not fit and goes as a whole.
  EXPECT_EQ(CutToBytes(QString::fromUtf8("a😀"), 4), "a");
  EXPECT_EQ(CutToBytes(QString::fromUtf8("a😀"), 5), QString::fromUtf8("a😀"));
  // A byte of a name that is no UTF-8 (its escape U+DC00 + byte) is one byte of the name.
  const QString latin1 = QStringLiteral("caf") + QChar(char16_t(0xDCE9)) + QStringLiteral("s");
  // "caf" and the escaped byte make 4 bytes, so the "s" alone is cut. Counted as an ordinary
  // character of three bytes, the escape would have been lost too.
  EXPECT_EQ(CutToBytes(latin1, 4), latin1.left(4));
}

TEST(DestinationPath, OnlyTagPlaceholdersAskForTheTags) {
  EXPECT_FALSE(PatternNeedsTags(""));
  EXPECT_FALSE(PatternNeedsTags("<filename> copy"));
  // The whole name between the brackets has to match; starting with "artist" is not enough.
  EXPECT_FALSE(PatternNeedsTags("<artists>"));
  for (const char* pattern : {"<artist>", "x/<ALBUMARTIST>", "<album>", "<title>", "<track>", "<disc>", "<year>",
                              "<genre>"})
    EXPECT_TRUE(PatternNeedsTags(pattern)) << pattern;
}

// A real tree: tagged FLAC files made by ffmpeg, read with the tags module as an encode reads them.
TEST(DestinationPath, NamesComeFromTheSourcesOwnTags) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.filePath("Music");
  ASSERT_TRUE(QDir().mkpath(root + "/In/Tree"));
  const QString tagged = root + "/In/Tree/01 take.flac";
  const QString bare = root + "/In/02 take.flac";
  // ffmpeg generates the tone itself, so no input file is needed. These options must come first:
  // the metadata options added after the input apply to the output file.
  const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.2"};
  test::RunFfmpeg(tone + QStringList{"-metadata", "artist=AC/DC", "-metadata", "album=..",
                                     "-metadata", "title=Live\tTake", "-metadata", "track=4/9",
                                     "-metadata", "date=1980", tagged});
  // No title or track is given here, so this file shows the fallbacks on tags read from a real
  // source.
  test::RunFfmpeg(tone + QStringList{bare});

  NamingChoices choices;
  choices.destinationFolder = dir.filePath("MP3");
  choices.keepTree = true;
  choices.namePattern = "<folder>/<artist>/<album>/<track> <title> (<year>)";
  // The tags pass through the same cleaning as above: "AC/DC" gives "AC_DC", the album ".." gives
  // "_", the tab in the title gives "_", and "4/9" gives "04". The folder part "In/Tree" keeps its
  // slash.
  EXPECT_EQ(ResultPath(tagged, root, choices, ReadSourceTags(tagged)),
            dir.filePath("MP3/In/Tree/AC_DC/_/04 Live_Take (1980).mp3"));
  // The track falls back to "00" and the title to the source's name "02 take", which together read
  // "00 02 take".
  EXPECT_EQ(ResultPath(bare, root, choices, ReadSourceTags(bare)),
            dir.filePath("MP3/In/Unknown/Unknown/00 02 take (Unknown).mp3"));
}

}  // namespace
}  // namespace velmo
