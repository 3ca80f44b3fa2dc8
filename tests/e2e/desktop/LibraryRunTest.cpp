// A library from the shell: the tree kept below -o for folders and flat for files, the encoder
// choices of the command line in the MP3s, --skip-existing, --report, the summary line as the only
// word on a clean standard error, one line per failure, and the GNU parallel recipe of the README.
#include "tests/e2e/desktop/LibraryRunFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

class LibraryRun : public LibraryRunFixture {};

TEST_F(LibraryRun, FoldersKeepTheirTreeFilesGoFlatAndASecondRunSkipsWhatIsUpToDate) {
  MakeLibrary();
  WriteWav(Path("single.wav"), 44100, 2, 0.2);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({"--encode", "--exit", "-o", "out", "lib", "single.wav"}, &errors), 0) << errors.constData();
  // Nothing but the summary: no toolkit messages, no prompt texts.
  EXPECT_TRUE(kSummary.match(QString::fromUtf8(errors)).hasMatch()) << errors.constData();
  EXPECT_TRUE(errors.startsWith("7 encoded in ")) << errors.constData();
  QStringList expected = {"./A/1.mp3", "./A/2.mp3", "./A/3.mp3", "./B/deep/1.mp3", "./B/deep/2.mp3",
                          "./B/deep/3.mp3", "./single.mp3"};
  EXPECT_EQ(Tree("out"), expected);
  for (const QString& mp3 : LibraryMp3s("out")) EXPECT_NEAR(ProbeDuration(mp3), 0.3, 0.1) << mp3.toStdString();

  // A second run with --skip-existing encodes nothing, except the source touched since.
  const QDateTime firstWrite = QFileInfo(Path("out/A/1.mp3")).lastModified();
  AgeByAMinute(Path("out/A/2.mp3"));  // older than its source now
  ASSERT_EQ(RunVelmo({"-ex", "--skip-existing", "-o", "out", "--report", "report.jsonl", "lib", "single.wav"}, &errors), 0)
      << errors.constData();
  EXPECT_TRUE(errors.startsWith("1 encoded, 6 skipped in ")) << errors.constData();
  EXPECT_EQ(QFileInfo(Path("out/A/1.mp3")).lastModified(), firstWrite);
  EXPECT_GT(QFileInfo(Path("out/A/2.mp3")).lastModified(), QDateTime::currentDateTime().addSecs(-30));
  const QList<QJsonObject> report = ReportLines(Path("report.jsonl"));
  ASSERT_EQ(report.size(), 7);
  for (const QJsonObject& line : report) {
    const bool touched = line["source"].toString() == Path("lib/A/2.wav");
    EXPECT_EQ(line["outcome"].toString(), touched ? "encoded" : "skipped") << line["source"].toString().toStdString();
    EXPECT_EQ(line["bytes"].toInteger() > 0, touched);
    EXPECT_TRUE(line["destination"].toString().startsWith(Path("out/")));
    EXPECT_TRUE(line.contains("seconds") && line.contains("reason"));
  }
}

TEST_F(LibraryRun, EncoderChoicesOfTheCommandLineReachTheMp3) {
  WriteWav(Path("stereo.wav"), 44100, 2, 1.0);
  struct Case {
    QStringList choices;
    bool vbr;
    int kbps;         // every audio frame's rate for CBR; for VBR the lowest allowed
    int maxKbps;      // VBR: the highest allowed
    int channelMode;  // 0 stereo, 1 joint, 2 dual, 3 mono
  };
  const Case cases[] = {
      {{"-b", "192", "-m", "stereo"}, false, 192, 192, 0},
      {{"--bitrate", "96", "--mode", "mono"}, false, 96, 96, 3},
      {{"-V", "2", "--min-bitrate", "64", "--max-bitrate", "160", "-m", "joint"}, true, 64, 160, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices.join(' ').toStdString());
    QByteArray errors;
    ASSERT_EQ(RunVelmo(QStringList{"-ex", "-o", "out"} + c.choices + QStringList{"stereo.wav"}, &errors), 0)
        << errors.constData();
    const Mp3Scan scan = ScanMp3(Path("out/stereo.mp3"));
    ASSERT_TRUE(scan.readable);
    ASSERT_GT(scan.frames.size(), 10u);
    EXPECT_EQ(scan.tagName, c.vbr ? "Xing" : "Info");
    for (size_t i = 1; i < scan.frames.size(); ++i) {  // the first is the tag's frame
      const Mp3Frame& frame = scan.frames[i];
      if (c.channelMode != 1) EXPECT_EQ(frame.channelMode, c.channelMode);  // joint may code a frame as plain stereo
      else EXPECT_TRUE(frame.channelMode == 0 || frame.channelMode == 1);
      EXPECT_GE(frame.bitrateKbps, c.kbps);
      EXPECT_LE(frame.bitrateKbps, c.maxKbps);
    }
  }
}

TEST_F(LibraryRun, EachFailureIsOneLineNamingItsFileAndQuietLeavesTheSummaryOut) {
  MakeLibrary();
  // Folders where two MP3s would go: neither can be written.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out/A/2.mp3"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out/B/deep/3.mp3"));
  QByteArray errors;
  EXPECT_EQ(RunVelmo({"-ex", "-o", "out", "--report", "report.jsonl", "lib"}, &errors), 1);
  QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << errors.constData();
  EXPECT_TRUE(lines[0].contains(Path("lib/A/2.wav")) != lines[1].contains(Path("lib/A/2.wav"))) << errors.constData();
  for (const QString& failed : {Path("lib/A/2.wav"), Path("lib/B/deep/3.wav")})
    EXPECT_TRUE(lines[0].contains(failed) || lines[1].contains(failed)) << failed.toStdString();
  EXPECT_TRUE(kSummary.match(lines[2] + u'\n').hasMatch()) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].startsWith("4 encoded, 2 failed in ")) << lines[2].toStdString();
  int failedLines = 0;
  for (const QJsonObject& line : ReportLines(Path("report.jsonl")))
    if (line["outcome"].toString() == "failed") {
      ++failedLines;
      EXPECT_TRUE(line["reason"].toString().contains(line["source"].toString())) << line["reason"].toString().toStdString();
    }
  EXPECT_EQ(failedLines, 2);

  // --quiet: a clean run says nothing at all.
  ASSERT_EQ(RunVelmo({"-ex", "--quiet", "-o", "quiet", "lib"}, &errors), 0) << errors.constData();
  EXPECT_EQ(errors, QByteArray());
  EXPECT_EQ(Tree("quiet").size(), 6);
}

TEST_F(LibraryRun, TheEnvironmentsExitRequestRunsTheFilesOfTheCommandLine) {
  WriteWav(Path("song.wav"), 44100, 1, 0.3);
  QByteArray errors;
  EXPECT_EQ(RunVelmo({"--encode", "--exit", "song.wav"}, &errors, {}, {"VELMO_AUTOENCODE_EXIT=1"}), 0)
      << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("song.mp3")), 0.3, 0.1);
}

// The README's recipe on one machine: GNU parallel hands each of two velmo processes its shard of
// a list made by `find .`, and both write one tree.
TEST_F(LibraryRun, GnuParallelShardsWriteOneTreeAndARerunSkipsEverything) {
  MakeLibrary();
  const QString out = Path("shared");
  const QString recipe =
      QStringLiteral("cd lib && find . -name '*.wav' | sort | parallel --jobs 2 --pipe -N 3 '%1' --encode --exit "
                     "--skip-existing -o '%2' --files-from -")
          .arg(BinDir() + "/velmo", out);
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    QProcess shell;
    shell.setProcessEnvironment(Environment());
    shell.setWorkingDirectory(dir_.path());
    shell.start("sh", {"-c", recipe});
    ASSERT_TRUE(shell.waitForFinished(120000));
    const QByteArray errors = shell.readAllStandardError();
    EXPECT_EQ(shell.exitCode(), 0) << errors.constData();
    // One summary per shard.
    const QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << errors.constData();
    for (const QString& line : lines)
      EXPECT_TRUE(line.startsWith(std::string(run) == "first" ? "3 encoded in " : "0 encoded, 3 skipped in "))
          << line.toStdString();
    EXPECT_EQ(Tree("shared"), QStringList({"./A/1.mp3", "./A/2.mp3", "./A/3.mp3", "./B/deep/1.mp3",
                                            "./B/deep/2.mp3", "./B/deep/3.mp3"}));
  }
  for (const QString& mp3 : LibraryMp3s("shared")) EXPECT_NEAR(ProbeDuration(mp3), 0.3, 0.1) << mp3.toStdString();
}

}  // namespace
}  // namespace velmo::test
