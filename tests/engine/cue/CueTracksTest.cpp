// A sheet's audio tracks as sample ranges of its images, and the tags each track takes.
#include "velmo/engine/CueTracks.h"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// Sheet text runs through the real parser and then PlanCueTracks, so the planner is tested on
// models that ParseCueSheet really builds. Most tests go through Plan, flatten the jobs with
// BoundsOf and compare them with a table; refusals call PlanCueTracks directly to read the reason.
// A sheet that fails to parse is recorded as a failure here and goes on as an empty one.
CueSheet Sheet(const QByteArray& text) {
  Result<CueSheet> sheet = ParseCueSheet(text, QStringLiteral("/rips/CD.cue"));
  EXPECT_TRUE(sheet.ok()) << sheet.reason().toStdString();
  return sheet.ok() ? *sheet : CueSheet{};
}

// An image given as {} has no known length and counts as 44100 Hz, which is why the bounds
// expected for it are multiples of 588.
CueTrackPlan Plan(const QByteArray& text, const std::vector<CueImage>& images) {
  Result<CueTrackPlan> plan = PlanCueTracks(Sheet(text), images);
  EXPECT_TRUE(plan.ok()) << plan.reason().toStdString();
  return plan.ok() ? *plan : CueTrackPlan{};
}

// A job as {file, first frame, end frame (-1: to the end), number}.
struct Bounds {
  int file;
  // The end is exclusive: it equals the first frame of the next track when both lie in one file.
  int64_t first, end;
  int number;
  // EXPECT_EQ on vectors of Bounds needs this; the defaulted form compares member by member.
  bool operator==(const Bounds&) const = default;
};

// Keeps the order of the jobs, so the comparisons check that as well. No real end is negative,
// which leaves -1 free to mean an absent endFrame.
std::vector<Bounds> BoundsOf(const CueTrackPlan& plan) {
  std::vector<Bounds> bounds;
  for (const CueTrackJob& job : plan.jobs)
    bounds.push_back({job.file, job.firstFrame, job.endFrame.value_or(-1), job.number});
  return bounds;
}

// GoogleTest finds this through the argument's namespace and prints readable bounds in a failure
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "{file " << b.file << ", " << b.first << ".." << b.end << ", track " << b.number << "}";
}

TEST(CueTracksTest, CdFramesBecomeSamplesExactlyAt441kHzAndToTheNearestOtherwise) {
  struct Case {
    int64_t cdFrames;
    int rate;
    int64_t frames;
  };
  // A CD frame is 1/75 second, so it holds rate / 75 samples: 588 at 44100 Hz, but 426.67 at 32000
  // Hz, rounded to 427. Two frames there give 853, not 854, because the total is rounded and not
  // each frame. The last case is frame 359999; its product with 44100 is beyond 32 bits, so
  // multiplying before dividing needs a 64-bit type.
  const Case cases[] = {{1, 44100, 588},     {75, 44100, 44100}, {1, 48000, 640},  {1, 32000, 427},
                        {2, 32000, 853},     {1, 8000, 107},     {1, 11025, 147},  {0, 32000, 0},
                        {(79 * 60 + 59) * 75 + 74, 44100, int64_t((79 * 60 + 59) * 75 + 74) * 588}};
  for (const Case& c : cases)
    EXPECT_EQ(CdFramesToSampleFrames(c.cdFrames, c.rate), c.frames) << c.cdFrames << " at " << c.rate;
}

TEST(CueTracksTest, ATrackRunsFromItsStartToTheNextStartWithThePregapBeforeIt) {
  // Track 2's pregap (INDEX 00 at 02:58:00) stays with track 1; PREGAP is silence not in the image.
  const QByteArray sheet =
      "FILE \"CD.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 02:58:00\n    INDEX 01 03:00:37\n"
      "  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 07:01:74\n";
  // These are CD frames 13537 and 31649. The two seconds of PREGAP do not move track 3, since that
  // silence takes no room in the image.
  const int64_t start2 = (3 * 60) * 75 + 37, start3 = (7 * 60 + 1) * 75 + 74;
  struct Case {
    int rate;
    std::optional<int64_t> frames;
    std::vector<Bounds> bounds;
  };
  // The last track ends at the image's length when it is known and is left open otherwise. At
  // 32000 Hz, 13537 frames come to 5775786.67 samples and round up to 5775787, while 31649 come to
  // 13503573.33 and round down. The end of one track and the start of the next use the same
  // rounded value, so no sample is lost or doubled.
  const Case cases[] = {
      {44100, std::nullopt, {{0, 0, start2 * 588, 1}, {0, start2 * 588, start3 * 588, 2}, {0, start3 * 588, -1, 3}}},
      {44100, 20000000, {{0, 0, start2 * 588, 1}, {0, start2 * 588, start3 * 588, 2}, {0, start3 * 588, 20000000, 3}}},
      {48000, 21000000, {{0, 0, start2 * 640, 1}, {0, start2 * 640, start3 * 640, 2}, {0, start3 * 640, 21000000, 3}}},
      // 426 2/3 samples a CD frame: each start rounds to the nearest sample.
      {32000, std::nullopt, {{0, 0, 5775787, 1}, {0, 5775787, 13503573, 2}, {0, 13503573, -1, 3}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoundsOf(Plan(sheet, {{c.rate, c.frames}})), c.bounds) << c.rate;
}

TEST(CueTracksTest, TwoSecondsOrMoreBeforeTheFirstTrackAreTrackZero) {
  struct Case {
    const char* start;
    std::vector<Bounds> bounds;
  };
  // The limit is 150 CD frames and is itself included: 00:02:00 makes a track zero, while
  // 00:01:74, frame 149, leaves track 1 to start at sample 0. Track 2 starts at 8 * 75 = 600
  // either way.
  const Case cases[] = {
      {"00:02:00", {{0, 0, 150 * 588, 0}, {0, 150 * 588, 600 * 588, 1}, {0, 600 * 588, -1, 2}}},
      {"00:01:74", {{0, 0, 600 * 588, 1}, {0, 600 * 588, -1, 2}}},  // shorter: part of track 1
      {"00:00:00", {{0, 0, 600 * 588, 1}, {0, 600 * 588, -1, 2}}},
  };
  for (const Case& c : cases) {
    const QByteArray sheet = QByteArray("PERFORMER \"Band\"\nFILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 ") +
                             c.start + "\n  TRACK 02 AUDIO\n    INDEX 01 00:08:00\n";
    const CueTrackPlan plan = Plan(sheet, {{}});
    EXPECT_EQ(BoundsOf(plan), c.bounds) << c.start;
    // Just the first case expects three jobs; a wrong count has already failed the comparison
    // above.
    if (plan.jobs.size() == 3) {
      // The total is the highest track number, not the number of jobs, which is three here. The
      // artist comes from the disc's PERFORMER, and there is no title to take.
      EXPECT_EQ(plan.jobs[0].tags.track, "0/2");
      EXPECT_EQ(plan.jobs[0].tags.artist, "Band");
      EXPECT_EQ(plan.jobs[0].tags.title, "");
    }
  }
}

TEST(CueTracksTest, FollowsTheTracksAcrossTheirFiles) {
  struct Case {
    const char* name;
    QByteArray sheet;
    std::vector<Bounds> bounds;
  };
  // A track that is the last to start in its file runs to the end of that file. In the second case
  // track 1 therefore goes past the INDEX 00 at 04:00:00, and track 2 begins at sample 0 of the
  // next file. Track 3 starts at 3 * 60 * 75 = 13500 CD frames, counted from the start of 02.wav.
  const Case cases[] = {
      {"one file a track",
       "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "FILE \"02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       {{0, 0, -1, 1}, {1, 0, -1, 2}}},
      // The gap at the end of the file before, as rippers append it: it stays with track 1.
      {"pregap in the file before",
       "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 04:00:00\n"
       "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 03:00:00\n",
       {{0, 0, -1, 1}, {1, 0, 13500 * 588, 2}, {1, 13500 * 588, -1, 3}}},
      // The gap at the start of a track's own file: a track's MP3 comes from one file, so it
      // opens track 2 rather than being lost.
      {"pregap at the start of the track's file",
       "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "FILE \"02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
       {{0, 0, -1, 1}, {1, 0, -1, 2}}},
  };
  for (const Case& c : cases) {
    const CueTrackPlan plan = Plan(c.sheet, {{}, {}});
    EXPECT_EQ(BoundsOf(plan), c.bounds) << c.name;
    for (const CueTrackJob& job : plan.jobs)
      EXPECT_EQ(job.imageName, job.file == 0 ? "01.wav" : "02.wav") << c.name;
  }
}

TEST(CueTracksTest, SkipsDataTracksWithANote) {
  struct Case {
    const char* name;
    QByteArray sheet;
    std::vector<Bounds> bounds;
    QString firstTrackTag;  // its number over the highest audio track's
  };
  // Audio is told by the track's type and not the file's: tracks 2 and 3 of the mixed image are
  // planned although its FILE is BINARY. Track 2 starts at its INDEX 01, 32 * 75 = 2400, so its
  // gap from 00:30:00 is left out along with the data, and the long stretch before it makes no
  // track zero.
  const Case cases[] = {
      {"data after the audio",
       "FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n"
       "FILE \"CD.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
       {{0, 0, 750 * 588, 1}, {0, 750 * 588, -1, 2}}, "1/2"},
      // Mixed mode, the data first in the same image: its sectors are left out.
      {"data before the audio",
       "FILE \"CD.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:30:00\n"
       "    INDEX 01 00:32:00\n  TRACK 03 AUDIO\n    INDEX 01 01:00:00\n",
       {{0, 2400 * 588, 4500 * 588, 2}, {0, 4500 * 588, -1, 3}}, "2/3"},
  };
  for (const Case& c : cases) {
    // The second sheet has one FILE, and the extra image does no harm.
    const CueTrackPlan plan = Plan(c.sheet, {{}, {}});
    EXPECT_EQ(BoundsOf(plan), c.bounds) << c.name;
    ASSERT_EQ(plan.notes.size(), 1) << c.name;
    EXPECT_TRUE(plan.notes[0].startsWith("/rips/CD.cue: track 0")) << plan.notes[0].toStdString();
    EXPECT_TRUE(plan.notes[0].endsWith(" is a data track and is skipped")) << plan.notes[0].toStdString();
    // Data tracks do not count towards the total, so the first sheet gives 1/2 and not 1/3. Audio
    // tracks keep their numbers from the sheet, hence 2/3 for the first job of the second.
    EXPECT_EQ(plan.jobs[0].tags.track, c.firstTrackTag) << c.name;
  }
}

TEST(CueTracksTest, RefusesASheetWithoutAudioAndATrackPastItsImage) {
  const QByteArray twoTracks =
      "FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n";
  struct Case {
    QByteArray sheet;
    std::optional<int64_t> frames;
    QString reason;
  };
  // Track 2 starts at 4500 * 588 = 2646000 samples, exactly 60 * 44100. An image of that length
  // would leave it empty and is refused; one sample more is enough. An accepted plan has an empty
  // reason.
  const Case cases[] = {
      {"FILE \"CD.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", std::nullopt,
       "/rips/CD.cue has no audio tracks"},
      {"REM only a remark\n", std::nullopt, "/rips/CD.cue has no audio tracks"},
      {twoTracks, 60 * 44100, "/rips/CD.cue: track 02 starts after the end of CD.wav"},
      {twoTracks, 60 * 44100 + 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlanCueTracks(Sheet(c.sheet), {{44100, c.frames}}).reason(), c.reason) << c.sheet.toStdString();
}

TEST(CueTracksTest, TagsEachTrackFromTheSheet) {
  const CueTrackPlan plan = Plan(
      "REM GENRE Jazz\nREM DATE 1959\nREM DISCNUMBER 1\nREM TOTALDISCS 2\nREM COMMENT \"A note\"\n"
      "CATALOG 5099706431626\nPERFORMER \"Quintet\"\nSONGWRITER \"Leader\"\nTITLE \"Blue Album\"\n"
      "FILE \"CD.wav\" WAVE\n"
      "  TRACK 01 AUDIO\n    TITLE \"So What\"\n    PERFORMER \"Soloist\"\n    SONGWRITER \"Guest Writer\"\n"
      "    ISRC USSM15900113\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    TITLE \"Freddie\"\n    INDEX 01 09:00:00\n",
      {{}});
  ASSERT_EQ(plan.jobs.size(), 2u);
  const CueTags& first = plan.jobs[0].tags;
  const CueTags& second = plan.jobs[1].tags;
  struct Field {
    const char* name;
    QString first, second, expectedFirst, expectedSecond;
  };
  // A track's own PERFORMER and SONGWRITER win over the disc's, and track 2, which has neither,
  // falls back to them. The album artist stays the disc's PERFORMER in both. An ISRC belongs to
  // one recording, so track 2 gets none rather than that of track 1.
  const Field fields[] = {
      {"album", first.album, second.album, "Blue Album", "Blue Album"},
      {"album artist", first.albumArtist, second.albumArtist, "Quintet", "Quintet"},
      {"title", first.title, second.title, "So What", "Freddie"},
      {"artist", first.artist, second.artist, "Soloist", "Quintet"},
      {"composer", first.composer, second.composer, "Guest Writer", "Leader"},
      {"date", first.date, second.date, "1959", "1959"},
      {"genre", first.genre, second.genre, "Jazz", "Jazz"},
      {"disc", first.disc, second.disc, "1/2", "1/2"},
      {"comment", first.comment, second.comment, "A note", "A note"},
      {"ISRC", first.isrc, second.isrc, "USSM15900113", ""},
      {"catalog", first.catalog, second.catalog, "5099706431626", "5099706431626"},
      {"track", first.track, second.track, "1/2", "2/2"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.first, f.expectedFirst) << f.name;
    EXPECT_EQ(f.second, f.expectedSecond) << f.name;
  }
  // Without REM TOTALDISCS the disc is its number alone.
  const CueTrackPlan single = Plan("REM DISCNUMBER 3\nFILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {{}});
  ASSERT_EQ(single.jobs.size(), 1u);
  EXPECT_EQ(single.jobs[0].tags.disc, "3");
}

}  // namespace
}  // namespace velmo::test
