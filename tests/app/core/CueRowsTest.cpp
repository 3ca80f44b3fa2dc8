// A CUE sheet in the job list and at the run's start: a row per audio track, named as the track,
// with its image as the path; the image is not also a job of its own unless sheets are not used.
#include "tests/support/FolderFixture.h"
#include "platform/registry/Registry.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/app/core/SourceRows.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QFile>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// Three tracks of a 6 s image; the second starts 2 s and 10 CD frames in, the third has a pregap.
constexpr char kSheet[] = R"(TITLE "Album"
FILE "CD.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Two/Too"
    INDEX 01 00:02:10
  TRACK 03 AUDIO
    INDEX 00 00:04:00
    INDEX 01 00:04:30
)";

// Feeds sheets, images and plain sound files from a test folder to AddSourceRow or AddScannedRows
// and checks the rows that the JobListModel then holds. Two tests take the list on to
// PrepareRunStart to see which rows become jobs. A test writes its own sheets and sound files
// before it adds rows, because the sheet is read and its image looked up at that point. Problems
// are checked in two places: the number of calls in prompts_ and the text in Log().
class CueRows : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    Wav("CD.wav", 44100, 2, 6.0);
    WriteSheet("CD.cue", kSheet);
  }
  // WriteOnly truncates, so a test may write several texts under one name. The QFile closes on
  // leaving scope, so the bytes are on disk before the caller adds the sheet.
  void WriteSheet(const QString& name, const QByteArray& text) {
    QFile sheet(Path(name));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(text);
  }
  void Store(const char* name, quint32 value) {
    auto key = registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    key->writeInteger(name, value);
  }
  static CommandLine Parse(QStringList arguments) {
    arguments.prepend("velmo");
    return ParseCommandLine(arguments).commandLine.value_or(CommandLine{});
  }

  JobListModel list_{DefaultSettings};
};

TEST_F(CueRows, ASheetBecomesARowPerTrackNamedAsTheTrackWithItsImageAsThePath) {
  const int first = AddSourceRow(list_, Path("CD.cue"), false, "File not found: %1");
  EXPECT_EQ(first, 0);
  ASSERT_EQ(list_.rowCount(), 3);
  // A CD frame is 1/75 s, or 588 samples at 44100 Hz. Track 02 starts at 2 * 75 + 10 = 160 frames,
  // track 03 at 4 * 75 + 30 = 330. A track ends where the next one's INDEX 01 begins, so the
  // pregap from 00:04:00 falls to track 02; the last ends with the image, at 6 * 44100 = 264600
  // samples.
  const struct {
    const char* name;
    int64_t firstFrame, endFrame;
  } expected[] = {{"01 - One", 0, 160 * 588}, {"02 - Two-Too", 160 * 588, 330 * 588}, {"03", 330 * 588, 264600}};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // The slash of the second title becomes a dash, since the name is also the destination's file
    // name, where a slash would start a folder. Track 03 has no title and keeps its number alone.
    EXPECT_EQ(list_.Cell(row, NameColumn).toStdString(), expected[row].name);
    EXPECT_EQ(list_.Cell(row, PathColumn), Path("CD.wav"));
    EXPECT_EQ(list_.SourcePath(row), Path("CD.wav"));
    EXPECT_EQ(list_.Destination(row), Path(QString::fromUtf8(expected[row].name) + ".mp3"));
    EXPECT_EQ(list_.SampleRate(row), 44100u);
    ASSERT_TRUE(list_.Track(row));
    EXPECT_EQ(list_.Track(row)->firstFrame, expected[row].firstFrame);
    EXPECT_EQ(list_.Track(row)->endFrame, expected[row].endFrame);
  }
  EXPECT_EQ(prompts_.calls().size(), 0u);
}

TEST_F(CueRows, ASheetOfSeveralFilesIsFollowedAcrossThemAndItsDataTrackIsLoggedAndSkipped) {
  Wav("2.wav", 48000, 1, 1.0);
  WriteSheet("two.cue", "FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                        "FILE \"data.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n");
  AddSourceRow(list_, Path("two.cue"), false, "%1");
  ASSERT_EQ(list_.rowCount(), 2);
  EXPECT_EQ(list_.SourcePath(0), Path("CD.wav"));
  EXPECT_EQ(list_.SourcePath(1), Path("2.wav"));
  EXPECT_EQ(list_.SampleRate(1), 48000u);
  // Positions start anew in each file and count at that file's own rate, so 1 s of 2.wav ends at
  // 48000.
  EXPECT_EQ(list_.Track(1)->firstFrame, 0);
  EXPECT_EQ(list_.Track(1)->endFrame, 48000);
  EXPECT_EQ(Log().count(Path("two.cue") + ": track 03 is a data track and is skipped"), 1) << Log().toStdString();
  EXPECT_EQ(prompts_.calls().size(), 0u);
}

TEST_F(CueRows, TheTrackNamesReadTheSheetInEachOfItsEncodings) {
  const QString text = QString::fromUtf8("FILE \"CD.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Café Überall\"\n"
                                         "    INDEX 01 00:00:00\n");
  // FF FE marks little-endian text. The code units are copied as they lie in memory, two bytes
  // each, so the mark fits them on a little-endian host.
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  // Latin-1 and Windows-1252 differ only from 0x80 to 0x9F, and the accented letters here are 0xE9
  // and 0xDC in both, so toLatin1 gives the right bytes.
  const struct {
    const char* encoding;
    QByteArray bytes;
  } cases[] = {{"UTF-8", text.toUtf8()},
               {"UTF-8 with a BOM", "\xEF\xBB\xBF" + text.toUtf8()},
               {"UTF-16 with a BOM", utf16},
               {"Windows-1252", text.toLatin1()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    WriteSheet("enc.cue", c.bytes);
    JobListModel list(DefaultSettings);
    AddSourceRow(list, Path("enc.cue"), false, "%1");
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.Cell(0, NameColumn), QString::fromUtf8("01 - Café Überall"));
  }
}

TEST_F(CueRows, AScanThatFindsTheSheetAndItsImageTakesTheTracks) {
  Wav("other.wav", 44100, 1, 0.2);
  AddScannedRows(list_, dir_.path(), {Path("CD.wav"), Path("CD.cue"), Path("other.wav")}, false, "%1");
  QStringList names;
  for (int row = 0; row < list_.rowCount(); ++row) names << list_.Cell(row, NameColumn);
  EXPECT_EQ(names, QStringList({"01 - One", "02 - Two-Too", "03", "other.wav"}));
  for (int row = 0; row < list_.rowCount(); ++row) EXPECT_FALSE(list_.RootFolder(row).isEmpty()) << row;
}

TEST_F(CueRows, AScanGivesEachSheetItsOwnRowsAndReportsALostImageOnce) {
  WriteSheet("lost.cue", "FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  Wav("Live.wav", 44100, 1, 2.0);
  WriteSheet("Live.cue", "FILE \"Live.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Encore\"\n    INDEX 01 00:00:00\n");
  // CD.wav is not among the scanned paths, yet its tracks appear, as the sheet itself leads to the
  // image. Live.wav comes before its sheet and still yields just the track. The sheet without an
  // image stays as one row under its own name.
  AddScannedRows(list_, dir_.path(), {Path("CD.cue"), Path("lost.cue"), Path("Live.wav"), Path("Live.cue")}, false,
                 "File not found: %1");
  QStringList rows;
  for (int row = 0; row < list_.rowCount(); ++row)
    rows << list_.Cell(row, NameColumn) + " " + list_.SourcePath(row).section('/', -1);
  EXPECT_EQ(rows, QStringList({"01 - One CD.wav", "02 - Two-Too CD.wav", "03 CD.wav", "lost.cue lost.cue",
                               "01 - Encore Live.wav"}));
  EXPECT_EQ(prompts_.calls().size(), 1u);
  EXPECT_EQ(Log().count(Path("lost.cue") + " names gone.wav, which is not beside it"), 1) << Log().toStdString();
}

TEST_F(CueRows, ASheetWhoseImageIsMissingIsReportedOnceNamingBothFiles) {
  WriteSheet("lost.cue", "FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  AddSourceRow(list_, Path("lost.cue"), false, "File not found: %1");
  ASSERT_EQ(list_.rowCount(), 1);
  EXPECT_TRUE(list_.ReportedWhenAdded(0));
  EXPECT_EQ(prompts_.calls().size(), 1u);
  const QString reason = Path("lost.cue") + " names gone.wav, which is not beside it";
  EXPECT_EQ(Log().count(reason), 1) << Log().toStdString();

  // It stays a job of its own, which fails as it did (the run logs it without a second report).
  const RunStart start = PrepareRunStart(list_, CommandLine{}, false);
  ASSERT_EQ(start.jobs.size(), 1);
  EXPECT_FALSE(start.jobs[0].Track);
  EXPECT_TRUE(start.jobs[0].ReportedWhenAdded);
}

TEST_F(CueRows, TheImageOfTracksInTheRunIsEncodedWholeOnlyWithoutSheets) {
  const struct Case {
    const char* what;
    quint32 stored;  // UseCueSheets; 2: nothing stored
    QStringList arguments;
    QStringList destinations;  // of the jobs, in order
  } cases[] = {
      {"nothing stored", 2, {}, {"01 - One.mp3", "02 - Two-Too.mp3", "03.mp3", "b.mp3"}},
      {"stored on", 1, {}, {"01 - One.mp3", "02 - Two-Too.mp3", "03.mp3", "b.mp3"}},
      {"stored off", 0, {}, {"CD.mp3", "b.mp3"}},
      {"--no-cue", 1, {"--no-cue"}, {"CD.mp3", "b.mp3"}},
  };
  Wav("b.wav", 44100, 1, 0.2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing deletes UseCueSheets between the cases, so the one that needs it absent has to stay
    // first.
    if (c.stored != 2) Store("UseCueSheets", c.stored);
    JobListModel list(DefaultSettings);
    // The image, its sheet and an unrelated file are added one by one. With sheets in use the
    // image gives way to its three tracks, which makes four jobs; without them the tracks drop
    // out, which leaves two.
    for (const char* name : {"CD.wav", "CD.cue", "b.wav"}) AddSourceRow(list, Path(name), false, "%1");
    const RunStart start = PrepareRunStart(list, Parse(c.arguments), false);
    QStringList destinations;
    for (const JobRecord& job : start.jobs) {
      destinations << job.Destination.mid(dir_.path().size() + 1);
      EXPECT_EQ(job.Source, job.Destination.endsWith("b.mp3") ? Path("b.wav") : Path("CD.wav"));
      // The track names here begin with a digit, so a name that begins with CD or b belongs to a
      // whole file, whose job must have no Track.
      EXPECT_EQ(job.Track.has_value(), !destinations.last().startsWith("CD") && !destinations.last().startsWith("b"));
    }
    EXPECT_EQ(destinations, c.destinations);
    EXPECT_EQ(start.jobs.size(), start.rows.size());
  }
}

}  // namespace
}  // namespace velmo::test
