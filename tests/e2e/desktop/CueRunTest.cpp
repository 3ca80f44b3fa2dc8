// The built program on a disc image with its CUE sheet, from a shell: one MP3 per track, tagged by
// the sheet and then the image, whose decodes join into the image again without an audible seam.
#include "tests/support/FolderFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include <FLAC/metadata.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace velmo::test {
namespace {

// A 6 s image: track 2 starts 2 s and 10 CD frames in, track 3 has a pregap from 4 s.
constexpr char kSheet[] = R"(REM GENRE Jazz
REM DATE 1999
REM DISCNUMBER 1
REM TOTALDISCS 2
REM COMMENT "From the sheet"
CATALOG 0123456789012
PERFORMER "The Band"
TITLE "The Album"
SONGWRITER "Writer"
FILE "CD.wav" WAVE
  TRACK 01 AUDIO
    TITLE "First"
    ISRC USABC9900001
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second"
    PERFORMER "Guest"
    SONGWRITER "Other"
    INDEX 01 00:02:10
  TRACK 03 AUDIO
    TITLE "Third"
    INDEX 00 00:04:00
    INDEX 01 00:04:30
)";

// INDEX 01 of each track in kSheet, at 75 CD frames a second: 00:02:10 is 2 * 75 + 10 = 160 and
// 00:04:30 is 4 * 75 + 30 = 330. Track 3's pregap, frames 300 to 329, therefore counts towards
// track 2.
constexpr int64_t kTrackStartsCdFrames[] = {0, 160, 330};
constexpr double kImageSeconds = 6.0;
// In the order of kTrackStartsCdFrames, since the tests index both by the same track number.
const QStringList kTrackNames = {"01 - First.mp3", "02 - Second.mp3", "03 - Third.mp3"};

// A test calls MakeImage or writes its own files into disc/, then runs the program on the folder,
// the sheet or the image, and reads the MP3s made there.
class CueRun : public FolderTest {
 protected:
  // A FLAC image renamed after its sheet named it CD.wav, as rippers leave them.
  void MakeImage(int rate) {
    WriteSoundFile(Path("disc/CD.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, 2, kImageSeconds);
    // The QFile closes when MakeImage returns, so the whole sheet is on disk before a test starts
    // the program.
    QFile sheet(Path("disc/CD.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(kSheet);
  }
  // QFile does not create missing folders, so disc/ must exist before anything is written into it.
  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("disc"));
  }
  int RunVelmo(const QStringList& arguments, QByteArray* output) {
    return RunProgram(BinDir() + "/velmo", QStringList{"-ex", "-j", "2"} + arguments, output);
  }
  // The tags ffprobe reads from an MP3, by their names in lower case.
  static QMap<QString, QString> Tags(const QString& mp3) {
    // ffprobe prints a line such as "TAG:title=First". The first '=' is at 9, so mid(4, 5) is
    // "title" and mid(10) is "First"; a later '=' stays in the value.
    QByteArray out;
    RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", mp3}, &out);
    QMap<QString, QString> tags;
    for (const QString& line : QString::fromUtf8(out).split(u'\n')) {
      const qsizetype equals = line.indexOf(u'=');
      if (line.startsWith("TAG:") && equals > 0) tags[line.mid(4, equals - 4).toLower()] = line.mid(equals + 1);
    }
    return tags;
  }
};

// Root mean square of the difference of a and b over [from, to) samples.
double ErrorRms(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t to) {
  double sum = 0;
  // In double, because a 16-bit difference can reach 65535, whose square overflows an int.
  for (size_t i = from; i < to; ++i) sum += std::pow(double(a[i]) - double(b[i]), 2);
  // Needs to > from, and both vectors at least `to` long.
  return std::sqrt(sum / double(to - from));
}

TEST_F(CueRun, TheTracksDecodeToTheImageSampleForSampleInLengthWithoutASeamAtEitherRateAndFormat) {
  // FLAC is libsndfile's to read, WavPack FFmpeg's.
  const struct {
    // Both rates give whole samples per CD frame, 588 at 44100 and 640 at 48000, so the expected
    // track lengths are exact.
    int rate;
    const char* image;
  } cases[] = {{44100, "CD.flac"}, {48000, "CD.flac"}, {44100, "CD.wv"}};
  for (const auto& [rate, imageName] : cases) {
    SCOPED_TRACE(testing::Message() << rate << " " << imageName);
    // Clears the previous case's image and MP3s, which could otherwise be scanned again or pass
    // for this run's tracks.
    QDir(Path("disc")).removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("disc"));
    MakeImage(rate);
    const QString imagePath = Path(QStringLiteral("disc/") + imageName);
    // MakeImage writes CD.flac, so only the CD.wv case gets here. The FLAC is then removed to
    // leave a single image beside the sheet.
    if (!QFileInfo::exists(imagePath)) {
      ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-i", Path("disc/CD.flac"), "-c:a", "wavpack", imagePath}), 0);
      ASSERT_TRUE(QFile::remove(Path("disc/CD.flac")));
    }
    QByteArray output;
    // The folder is the argument, not the sheet, so the scan meets the sheet and the image it
    // describes.
    ASSERT_EQ(RunVelmo({Path("disc")}, &output), 0) << output.constData();
    EXPECT_FALSE(QFileInfo::exists(Path("disc/CD.mp3"))) << "a scan that finds both takes the tracks";

    std::vector<int16_t> joined;
    std::vector<size_t> junctions;
    const int64_t imageFrames = int64_t(kImageSeconds * rate);
    for (int t = 0; t < 3; ++t) {
      const std::vector<int16_t> track = DecodeMp3(Path("disc/" + kTrackNames[t]), 2);
      // A track ends where the next one starts, the last where the image ends. At 44100 the starts
      // are 0, 94080 and 194040 of 264600, which makes lengths of 94080, 99960 and 70560 frames.
      const int64_t end = t + 1 < 3 ? kTrackStartsCdFrames[t + 1] * rate / 75 : imageFrames;
      EXPECT_EQ(int64_t(track.size()) / 2, end - kTrackStartsCdFrames[t] * rate / 75) << kTrackNames[t].toStdString();
      joined.insert(joined.end(), track.begin(), track.end());
      // Offsets count interleaved samples, two per frame, like the indexes ErrorRms takes.
      junctions.push_back(joined.size());
    }
    // The last offset is the end of the image, where no two tracks meet.
    junctions.pop_back();
    // The reference is the lossless source, not an MP3 of it, so the difference measured below is
    // what encoding the tracks added.
    const std::vector<int16_t> image = DecodeMp3(imagePath, 2);
    // Must stop the case on a mismatch, since ErrorRms reads both vectors over the same ranges.
    ASSERT_EQ(joined.size(), image.size());

    // The coding error over 50 ms windows: at each junction no more than 6 dB above the typical one.
    const size_t window = size_t(rate / 20) * 2;
    std::vector<double> errors;
    // A rest shorter than a window is left out. At 44100 a window is 4410 samples and the 529200
    // of the image make 120 windows.
    for (size_t from = 0; from + window <= image.size(); from += window)
      errors.push_back(ErrorRms(joined, image, from, from + window));
    // The median is the yardstick, so a few bad windows at a seam cannot raise the limit they are
    // held to. This reorders errors, which no longer follow time afterwards.
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    const double typical = errors[errors.size() / 2];
    // Each track's samples lie where the image has them: the error is the coding's, far below the tone.
    EXPECT_LE(20 * std::log10(typical / Rms(image)), -20.0);
    // The window is centred on the junction, half in either track. Both junctions lie seconds from
    // the ends, so the subtraction cannot wrap below zero. 6 dB allows about twice the typical
    // error.
    for (const size_t junction : junctions) {
      const double error = ErrorRms(joined, image, junction - window / 2, junction + window / 2);
      EXPECT_LE(20 * std::log10(error / typical), 6.0) << "junction at sample " << junction / 2;
    }
  }
}

TEST_F(CueRun, EachTrackIsTaggedByTheSheetThenByTheImage) {
  MakeImage(44100);
  QByteArray output;
  ASSERT_EQ(RunVelmo({Path("disc/CD.cue")}, &output), 0) << output.constData();
  // track counts from 0, the "track" tag from 1. Track 2's own PERFORMER and SONGWRITER replace
  // the album's in artist and composer, while album_artist stays the album's.
  const struct {
    int track;
    const char* tag;
    const char* value;
  } expected[] = {
      {0, "title", "First"},          {0, "artist", "The Band"},      {0, "album", "The Album"},
      {0, "album_artist", "The Band"}, {0, "composer", "Writer"},      {0, "date", "1999"},
      {0, "genre", "Jazz"},           {0, "disc", "1/2"},             {0, "comment", "From the sheet"},
      {0, "tsrc", "USABC9900001"},    {0, "catalognumber", "0123456789012"}, {0, "track", "1/3"},
      {1, "title", "Second"},         {1, "artist", "Guest"},         {1, "composer", "Other"},
      {1, "album_artist", "The Band"}, {1, "track", "2/3"},           {2, "title", "Third"},
      {2, "artist", "The Band"},      {2, "track", "3/3"},
  };
  QMap<QString, QString> tags[3];
  for (int t = 0; t < 3; ++t) tags[t] = Tags(Path("disc/" + kTrackNames[t]));
  for (const auto& e : expected)
    EXPECT_EQ(tags[e.track].value(e.tag).toStdString(), e.value) << e.track << " " << e.tag;
  // Only track 1 has an ISRC in the sheet, so track 2 must not inherit it.
  EXPECT_FALSE(tags[1].contains("tsrc")) << "an ISRC is the track's own";
}

TEST_F(CueRun, TheImagesTagsFillWhatTheSheetLacksAndItsCoverGoesToEveryTrack) {
  WriteSoundFile(Path("plain.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2.0);
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1",
                                  Path("cover.png")}),
            0);
  // attached_pic marks the PNG as a cover, and -c copy leaves the audio as it was.
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-i", Path("plain.flac"), "-i", Path("cover.png"), "-map", "0",
                                  "-map", "1", "-c", "copy", "-disposition:v", "attached_pic", "-metadata",
                                  "ARTIST=Image Artist", "-metadata", "ALBUM=Image Album", "-metadata",
                                  "TITLE=Image Title", Path("disc/CD.flac")}),
            0);
  QFile sheet(Path("disc/CD.cue"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  // No PERFORMER, no album TITLE and no title for track 2: these are the gaps the image's tags
  // have to fill.
  sheet.write("FILE \"CD.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Sheet Title\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
  // The QFile stays in scope during the run, so without this the sheet could still sit in its
  // buffer.
  sheet.close();
  QByteArray output;
  ASSERT_EQ(RunVelmo({Path("disc/CD.cue")}, &output), 0) << output.constData();
  // Track 2 takes its title tag from the image but not its file name, which is the number alone.
  const QString tracks[] = {Path("disc/01 - Sheet Title.mp3"), Path("disc/02.mp3")};
  const char* titles[] = {"Sheet Title", "Image Title"};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const QMap<QString, QString> tags = Tags(tracks[t]);
    EXPECT_EQ(tags.value("title").toStdString(), titles[t]);
    EXPECT_EQ(tags.value("artist"), "Image Artist");
    EXPECT_EQ(tags.value("album"), "Image Album");
    QByteArray streams;
    // ffprobe lists an embedded cover as a video stream.
    RunProgram("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", tracks[t]}, &streams);
    EXPECT_TRUE(streams.contains("video")) << "the image's cover: " << streams.constData();
  }
}

// Patterns name a track by the sheet's tags; tracks a pattern names alike get a file each.
TEST_F(CueRun, APatternNamesEachTrackByItsTags) {
  MakeImage(44100);
  const struct {
    const char* pattern;
    QStringList made;
  } cases[] = {{"<artist>/<track> <title>", {"Guest/02 Second.mp3", "The Band/01 First.mp3", "The Band/03 Third.mp3"}},
               {"<album>", {"The Album (2).mp3", "The Album (3).mp3", "The Album.mp3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Otherwise the first pattern's MP3s would be counted with the second's.
    QDir(Path("out")).removeRecursively();
    QByteArray output;
    ASSERT_EQ(RunVelmo({"-o", Path("out"), "--pattern", c.pattern, Path("disc/CD.cue")}, &output), 0)
        << output.constData();
    QStringList made;
    // entryList does not descend, so the root and both artist folders are listed in turn; a folder
    // the pattern did not make adds nothing.
    for (const QString& folder : {QString(), QString("Guest/"), QString("The Band/")})
      for (const QString& name : QDir(Path("out/" + folder)).entryList({"*.mp3"})) made << folder + name;
    // Matches the order of the expected lists, where "The Album (2).mp3" precedes "The Album.mp3"
    // because a blank sorts before a dot.
    made.sort();
    EXPECT_EQ(made, c.made);
  }
}

TEST_F(CueRun, WithoutSheetsTheImageIsEncodedWholeOnce) {
  MakeImage(44100);
  QByteArray output;
  // The sheet and its image are both named, yet one MP3 must come out, and no track files.
  ASSERT_EQ(RunVelmo({"--no-cue", Path("disc/CD.cue"), Path("disc/CD.flac")}, &output), 0) << output.constData();
  EXPECT_EQ(QDir(Path("disc")).entryList({"*.mp3"}), QStringList({"CD.mp3"}));
  EXPECT_NEAR(ProbeDecodedDuration(Path("disc/CD.mp3")), kImageSeconds, 0.01);
}

TEST_F(CueRun, ASheetWhoseImageIsMissingFailsTheRunNamingBothFiles) {
  QFile sheet(Path("disc/lost.cue"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  sheet.close();
  QByteArray output;
  EXPECT_EQ(RunVelmo({Path("disc/lost.cue")}, &output), 1);
  EXPECT_TRUE(output.contains("lost.cue names gone.wav, which is not beside it")) << output.constData();
  EXPECT_TRUE(QDir(Path("disc")).entryList({"*.mp3"}).isEmpty());
}

// Puts the sheet into the FLAC file as a CUESHEET comment, as rippers that embed it do.
void EmbedSheetComment(const QString& flac, const QByteArray& sheet) {
  // ffmpeg cannot rewrite the file it is reading, so the copy goes to a second name.
  const QString with = flac + ".tmp.flac";
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-i", flac, "-c", "copy", "-metadata",
                                  "CUESHEET=" + QString::fromUtf8(sheet), with}),
            0);
  // QFile::rename does not overwrite, so the old file has to go first.
  ASSERT_TRUE(QFile::remove(flac) && QFile::rename(with, flac));
}

// Gives the FLAC file a cuesheet block: tracks at these sample offsets, the lead-out at its end.
void EmbedCueSheetBlock(const QString& flac, const std::vector<FLAC__uint64>& starts, FLAC__uint64 total) {
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  ASSERT_TRUE(FLAC__metadata_chain_read(chain, QFile::encodeName(flac).constData()));
  FLAC__StreamMetadata* cue = FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET);
  cue->data.cue_sheet.is_cd = true;
  cue->data.cue_sheet.lead_in = 88200;
  // One pass more than there are tracks: the last adds the lead-out, numbered 170 as on a CD, at
  // offset total and without an index.
  for (size_t t = 0; t <= starts.size(); ++t) {
    FLAC__StreamMetadata_CueSheet_Track track{};
    track.offset = t < starts.size() ? starts[t] : total;
    track.number = t < starts.size() ? FLAC__byte(t + 1) : 170;
    // The final true makes libFLAC copy the track, so the local may go out of scope with each
    // pass.
    ASSERT_TRUE(FLAC__metadata_object_cuesheet_insert_track(cue, unsigned(t), &track, true));
    if (t < starts.size())
      ASSERT_TRUE(FLAC__metadata_object_cuesheet_track_insert_index(cue, unsigned(t), 0, {0, 1}));
  }
  FLAC__Metadata_Iterator* blocks = FLAC__metadata_iterator_new();
  FLAC__metadata_iterator_init(blocks, chain);
  // Moves to the last block, so that the cuesheet is appended behind the others.
  while (FLAC__metadata_iterator_next(blocks)) {
  }
  // From here the chain owns cue and frees it with itself, so it must not be deleted separately.
  ASSERT_TRUE(FLAC__metadata_iterator_insert_block_after(blocks, cue));
  FLAC__metadata_iterator_delete(blocks);
  ASSERT_TRUE(FLAC__metadata_chain_write(chain, true, false));
  FLAC__metadata_chain_delete(chain);
}

TEST_F(CueRun, AFlacWithItsSheetInsideBecomesItsTracks) {
  const struct {
    const char* what;
    bool comment;
    QStringList names;
  } cases[] = {{"a CUESHEET comment", true, kTrackNames}, {"a cuesheet block", false, {"01.mp3", "02.mp3", "03.mp3"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Path("disc")).removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("disc"));
    MakeImage(44100);
    // With the sheet beside it gone, the tracks can only come from what is embedded in the FLAC.
    QFile::remove(Path("disc/CD.cue"));
    // The comment carries the whole sheet, titles included; the block holds only offsets and
    // numbers, hence names like 01.mp3. Its offsets are CD frames times 588 samples, and 264600 is
    // 6 s at 44100.
    if (c.comment)
      EmbedSheetComment(Path("disc/CD.flac"), kSheet);
    else
      EmbedCueSheetBlock(Path("disc/CD.flac"), {0, 160 * 588, 330 * 588}, 264600);
    QByteArray output;
    ASSERT_EQ(RunVelmo({Path("disc/CD.flac")}, &output), 0) << output.constData();
    EXPECT_EQ(QDir(Path("disc")).entryList({"*.mp3"}), c.names);
    // Track lengths of 160, 330 - 160 = 170 and 450 - 330 = 120 CD frames: about 2.133, 2.267 and
    // 1.6 s.
    const double seconds[] = {160 / 75.0, 170 / 75.0, kImageSeconds - 330 / 75.0};
    for (int t = 0; t < 3 && t < c.names.size(); ++t)
      EXPECT_NEAR(ProbeDecodedDuration(Path("disc/" + c.names[t])), seconds[t], 1e-4) << c.names[t].toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
