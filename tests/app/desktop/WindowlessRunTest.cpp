// The built program run as a script on a server would run it: --encode --exit, no display, its own
// home and settings. It encodes without any window (no platform plugin is loaded), and tells the run
// on standard error and in its --report file.
#include "tests/support/Mp3Inspect.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WmaFixtures.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <map>
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo {
namespace {

class WindowlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath("home");
    QDir(dir_.path()).mkpath("src/album");
    test::WriteWav(Path("src/album/one.wav"), 44100, 2, 1.0);
    test::WriteWav(Path("src/two.wav"), 22050, 1, 1.0);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMO_AUTOENCODE_FILES",
                             "VELMO_AUTOENCODE_EXIT"})
      environment.remove(name);
    environment.insert("HOME", Path("home"));
    environment.insert("VELMO_REGISTRY", Path("settings.json"));
    // The loader names every library it maps: a window-system plugin would show there.
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", Path("loader"));
    return environment;
  }

  // The exit code (-1 for a crash or no end); standard error in *errors.
  int Run(const QStringList& arguments, QByteArray* errors, const QString& program = test::BinDir() + "/velmo",
          const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setProcessEnvironment(environment.isEmpty() ? Environment() : environment);
    process.setWorkingDirectory(dir_.path());
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // What the loader mapped, over every run so far.
  QByteArray LoadedLibraries() const {
    QByteArray all;
    for (const QString& name : QDir(dir_.path()).entryList({"loader.*"}, QDir::Files)) {
      QFile file(Path(name));
      if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
  }

  QList<QJsonObject> Report(const QString& path) const {
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    return lines;
  }

  QTemporaryDir dir_;
};

// The file's audio frames: neither its tags nor its tag frame.
QByteArray AudioFrames(const QString& path) {
  const test::Mp3Scan scan = test::ScanMp3(path);
  QFile file(path);
  if (scan.frames.size() < 2 || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const test::Mp3Frame& last = scan.frames.back();
  return bytes.mid(scan.frames[1].offset, last.offset + last.size - scan.frames[1].offset);
}

void ExpectGoodMp3(const QString& path, int sampleRate) {
  const test::Mp3Scan scan = test::ScanMp3(path);
  ASSERT_TRUE(scan.readable) << qPrintable(path);
  ASSERT_FALSE(scan.frames.empty()) << qPrintable(path);
  EXPECT_EQ(scan.frames.back().sampleRate, sampleRate) << qPrintable(path);
  EXPECT_EQ(test::Mp3valFaults(path), QStringList()) << qPrintable(path);
}

TEST_F(WindowlessRunTest, EncodesWithoutAnyWindowAndTellsOnlyTheSummary) {
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--report", Path("report.jsonl"), Path("src")}, &errors), 0)
      << errors.constData();
  ExpectGoodMp3(Path("out/album/one.mp3"), 44100);
  ExpectGoodMp3(Path("out/two.mp3"), 22050);
  // A clean run says one thing: its summary.
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^2 encoded in \\d+ s\\n$"))) << errors.constData();
  const QByteArray loaded = LoadedLibraries();
  ASSERT_FALSE(loaded.isEmpty());
  EXPECT_TRUE(loaded.contains("libQt6Core"));
  EXPECT_FALSE(loaded.contains("/platforms/")) << "a platform plugin was loaded";
  // Nor any library of the window or of FFmpeg: the start maps Qt Core and the encoder's own only.
  for (const char* library : {"libvelmo-window", "libQt6Gui", "libQt6Widgets", "libX11", "libavutil", "libswresample"})
    EXPECT_FALSE(loaded.contains(library)) << library << " was loaded";

  const QList<QJsonObject> report = Report(Path("report.jsonl"));
  ASSERT_EQ(report.size(), 2);
  for (const QJsonObject& line : report) {
    EXPECT_EQ(line["outcome"].toString(), "encoded");
    EXPECT_EQ(line["bytes"].toInteger(), QFileInfo(line["destination"].toString()).size());
    EXPECT_GT(line["bytes"].toInteger(), 0);
  }

  // The same run again with skip on has nothing to encode, and is still a good run.
  ASSERT_EQ(Run({"--encode", "--exit", "--skip-existing", "-o", Path("out"), Path("src")}, &errors), 0);
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^0 encoded, 2 skipped in \\d+ s\\n$"))) << errors.constData();
}

// The lines come in the user's language, from the shipped file of the locale in the installation
// folder, as the window's texts do; the C locale and a language without a file keep English.
TEST_F(WindowlessRunTest, TellsTheRunInTheLanguageOfTheLocale) {
  const QString folder = Path("installed");
  for (const char* language : {"fr", "de"}) {
    QDir().mkpath(folder + "/languages");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(language),
                            folder + QStringLiteral("/languages/%1.xml").arg(language)));
  }
  qputenv("VELMO_REGISTRY", QFile::encodeName(Path("settings.json")));
  const bool keyMade = EnsureSettingsKey(folder);
  qunsetenv("VELMO_REGISTRY");
  ASSERT_TRUE(keyMade);
  struct Case {
    const char* lang;
    const char* summary;
  } const cases[] = {
      {"fr_FR.UTF-8", "^2 encodés en \\d+ s\\n$"},
      {"de_DE.UTF-8", "^2 kodiert in \\d+ Sek\\.\\n$"},
      {"C", "^2 encoded in \\d+ s\\n$"},
      {"ja_JP.UTF-8", "^2 encoded in \\d+ s\\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    QProcessEnvironment environment = Environment();
    environment.remove("LC_ALL");
    environment.remove("LC_MESSAGES");
    environment.insert("LANG", c.lang);
    QByteArray errors;
    ASSERT_EQ(Run({"--encode", "--exit", "--overwrite", "-o", Path("out"), Path("src")}, &errors,
                  test::BinDir() + "/velmo", environment),
              0)
        << errors.constData();
    EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(QString::fromUtf8(c.summary))))
        << errors.constData();
  }
  // A dry run's lines too.
  QProcessEnvironment environment = Environment();
  environment.remove("LC_ALL");
  environment.remove("LC_MESSAGES");
  environment.insert("LANG", "fr_FR.UTF-8");
  QByteArray errors;
  ASSERT_EQ(Run({"--dry-run", "-o", Path("out"), Path("src/two.wav")}, &errors, test::BinDir() + "/velmo",
                environment),
            0)
      << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(QString::fromUtf8("^essai à blanc, rien écrit : \\d encodés"))))
      << errors.constData();
}

// A key that outlived its folder still gets the language file of the locale, from the tree the
// program runs from.
TEST_F(WindowlessRunTest, GoneInstallationFolderTakesTheLanguageOfTheProgramsOwnTree) {
  const QString prefix = Path("prefix");
  ASSERT_TRUE(QDir().mkpath(prefix + "/bin") && QDir().mkpath(prefix + "/share/velmo/languages"));
  ASSERT_TRUE(QFile::copy(test::BinDir() + "/velmo", prefix + "/bin/velmo"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/fr.xml"),
                          prefix + "/share/velmo/languages/fr.xml"));
  qputenv("VELMO_REGISTRY", QFile::encodeName(Path("settings.json")));
  const bool keyMade = EnsureSettingsKey(Path("uninstalled/share/velmo"));
  qunsetenv("VELMO_REGISTRY");
  ASSERT_TRUE(keyMade);
  QProcessEnvironment environment = Environment();
  environment.remove("LC_ALL");
  environment.remove("LC_MESSAGES");
  environment.insert("LANG", "fr_FR.UTF-8");
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src")}, &errors, prefix + "/bin/velmo", environment), 0)
      << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(QString::fromUtf8("^2 encodés en \\d+ s\\n$"))))
      << errors.constData();
}

// Titles up to the file system's own limit make MP3s: the name is cut only to leave room for ".mp3",
// and the hidden file it is written to first is never what makes it too long.
TEST_F(WindowlessRunTest, TitlesOfUpTo255BytesNameTheirMp3s) {
  QDir(dir_.path()).mkpath("titles");
  const QString sharp = QString::fromUtf8("ß");  // two bytes
  const QList<QString> titles = {QString(200, u'a'), QString(232, u'b'), QString(233, u'c'), QString(251, u'd'),
                                 QString(255, u'e'), sharp.repeated(120) + "f", sharp.repeated(127) + "g"};
  QStringList expected;
  for (qsizetype i = 0; i < titles.size(); ++i) {
    const QString source = Path(QStringLiteral("titles/%1.flac").arg(i));
    test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-metadata",
                     "title=" + titles[i], source});
    QByteArray name = titles[i].toUtf8().left(251);
    while (QString::fromUtf8(name).toUtf8() != name) name.chop(1);  // cut at a character
    expected << QString::fromUtf8(name) + ".mp3";
  }
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--pattern", "<title>", Path("titles")}, &errors), 0)
      << errors.constData();
  expected.sort();
  QStringList made = QDir(Path("out")).entryList(QDir::Files | QDir::Hidden);
  made.sort();
  EXPECT_EQ(made, expected);
  for (const QString& name : made) {
    EXPECT_LE(name.toUtf8().size(), 255);
    ExpectGoodMp3(Path("out/" + name), 8000);
  }
}

TEST_F(WindowlessRunTest, SafeNamesAndAnUnknownPlaceholderOnTheCommandLine) {
  QDir(dir_.path()).mkpath("odd/Hljóð: Ævintýri?");
  test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-metadata",
                   "title=09 - Trailing dot.", "-metadata", "artist=AC/DC: Live?", Path("odd/Hljóð: Ævintýri?/x.flac")});
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("safe"), "--safe-names", "--pattern", "<folder>/<artist>/<title>",
                 Path("odd")},
                &errors),
            0)
      << errors.constData();
  ExpectGoodMp3(Path("safe/Hljóð_ Ævintýri_/AC_DC_ Live_/09 - Trailing dot.mp3"), 8000);
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("ascii"), "--safe-names", "--ascii", Path("odd")}, &errors), 0)
      << errors.constData();
  ExpectGoodMp3(Path("ascii/Hljod_ AEvintyri_/x.mp3"), 8000);

  EXPECT_EQ(Run({"--encode", "--exit", "-o", Path("never"), "--pattern", "<artst>/<title>", Path("odd")}, &errors), 2);
  EXPECT_TRUE(errors.contains("unknown placeholder <artst> in the pattern; the placeholders are <artist>"))
      << errors.constData();
  EXPECT_FALSE(QFileInfo::exists(Path("never")));
}

// The picture an MP3 carries, as ffprobe reads it: "codec widthxheight", empty for none.
QString EmbeddedPicture(const QString& mp3) {
  QByteArray out;
  if (test::RunProgram("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                   "stream=codec_name,width,height", "-of", "csv=p=0", mp3},
                       &out) != 0)
    return "unreadable";
  const QStringList fields = QString::fromUtf8(out).trimmed().split(',');
  return fields.size() == 3 ? fields[0] + " " + fields[1] + "x" + fields[2] : QString();
}

TEST_F(WindowlessRunTest, AlbumFoldersGiveTheirCoversBelowADestination) {
  const QString tone = "sine=frequency=440:sample_rate=8000:duration=1";
  const auto source = [&](const QString& name) {
    QDir().mkpath(QFileInfo(Path(name)).path());
    test::RunFfmpeg({"-f", "lavfi", "-i", tone, Path(name)});
  };
  const auto picture = [&](const QString& name, const char* size) {
    test::RunFfmpeg({"-f", "lavfi", "-i", QString("color=red:s=%1").arg(size), "-frames:v", "1", Path(name)});
  };
  source("lib/Album/01.flac");
  picture("lib/Album/Folder.JPG", "40x30");
  picture("lib/Album/front.png", "20x20");
  source("lib/Box/CD 1/01.flac");
  picture("lib/Box/cover.png", "64x48");
  source("lib/Broken/01.flac");
  QFile broken(Path("lib/Broken/cover.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("\xff\xd8\xff not really");
  broken.close();

  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("lib")}, &errors), 0) << errors.constData();
  EXPECT_EQ(EmbeddedPicture(Path("out/Album/01.mp3")), "mjpeg 40x30");  // folder before front
  EXPECT_EQ(EmbeddedPicture(Path("out/Box/CD 1/01.mp3")), "png 64x48");  // the disc folder's parent
  EXPECT_EQ(EmbeddedPicture(Path("out/Broken/01.mp3")), "");             // left out, the job encoded

  ASSERT_EQ(Run({"--encode", "--exit", "--no-folder-cover", "-o", Path("plain"), Path("lib")}, &errors), 0);
  EXPECT_EQ(EmbeddedPicture(Path("plain/Album/01.mp3")), "");
  // Beside the source only when asked.
  ASSERT_EQ(Run({"--encode", "--exit", Path("lib/Album/01.flac")}, &errors), 0);
  EXPECT_EQ(EmbeddedPicture(Path("lib/Album/01.mp3")), "");
  ASSERT_EQ(Run({"--encode", "--exit", "--cover-from-folder", Path("lib/Box/CD 1/01.flac")}, &errors), 0);
  EXPECT_EQ(EmbeddedPicture(Path("lib/Box/CD 1/01.mp3")), "png 64x48");
  // No cover was scaled, so nothing of the window system was mapped.
  EXPECT_FALSE(LoadedLibraries().contains("libQt6Gui"));
  EXPECT_FALSE(LoadedLibraries().contains("libvelmo-cover"));
}

// A limit scales larger covers down (read back from the MP3), leaves smaller ones as they are, and
// leaves out one that cannot be decoded; only such a run maps Qt Gui, through the cover module.
TEST_F(WindowlessRunTest, CoversLargerThanTheLimitAreScaledDown) {
  const QString tone = "sine=frequency=440:sample_rate=8000:duration=1";
  for (const char* album : {"Wide", "Tall", "Small", "Broken"}) {
    QDir().mkpath(Path(QString("lib/%1").arg(album)));
    test::RunFfmpeg({"-f", "lavfi", "-i", tone, Path(QString("lib/%1/01.flac").arg(album))});
  }
  test::RunFfmpeg({"-f", "lavfi", "-i", "color=blue:s=400x300", "-frames:v", "1", Path("lib/Wide/cover.jpg")});
  test::RunFfmpeg({"-f", "lavfi", "-i", "color=blue:s=90x360", "-frames:v", "1", Path("lib/Tall/folder.png")});
  test::RunFfmpeg({"-f", "lavfi", "-i", "color=blue:s=50x40", "-frames:v", "1", Path("lib/Small/cover.png")});
  // Whole by its markers, but no picture inside.
  QFile broken(Path("lib/Broken/cover.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(64, 'x') + QByteArray("\xff\xd9", 2));
  broken.close();

  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--cover-max", "100", Path("lib")}, &errors), 0)
      << errors.constData();
  EXPECT_EQ(EmbeddedPicture(Path("out/Wide/01.mp3")), "mjpeg 100x75");
  EXPECT_EQ(EmbeddedPicture(Path("out/Tall/01.mp3")), "mjpeg 25x100");
  EXPECT_EQ(EmbeddedPicture(Path("out/Small/01.mp3")), "png 50x40");  // within the limit: its own bytes
  EXPECT_EQ(EmbeddedPicture(Path("out/Broken/01.mp3")), "");
  EXPECT_TRUE(LoadedLibraries().contains("libvelmo-cover.so"));

  EXPECT_EQ(Run({"--encode", "--exit", "-o", Path("never"), "--cover-max", "big", Path("lib")}, &errors), 2);
  EXPECT_TRUE(errors.contains("--cover-max")) << errors.constData();
}

TEST_F(WindowlessRunTest, CompanionFilesAreCopiedWhereTheMp3sGoWhenMissingOrOlder) {
  QDir().mkpath(Path("lib/Album"));
  test::WriteWav(Path("lib/Album/01.wav"), 8000, 1, 1.0);
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  write("lib/Album/booklet.pdf", "%PDF booklet");
  write("lib/Album/Scan.JPG", "scan");
  write("lib/Album/notes.txt", "not asked for");

  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--copy-files", "*.pdf, *.jpg,*", Path("lib")}, &errors), 0)
      << errors.constData();
  // "*" takes notes.txt too, but never a source: the WAV became its MP3.
  QStringList there = QDir(Path("out/Album")).entryList(QDir::Files | QDir::Hidden);
  there.sort();
  EXPECT_EQ(there, (QStringList{"01.mp3", "Scan.JPG", "booklet.pdf", "notes.txt"}));
  QFile copied(Path("out/Album/booklet.pdf"));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), "%PDF booklet");
  // Each companion is counted once, as copied: none of them is also "not audio".
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^1 encoded, 3 copied in \\d+ s\\n$"))) << errors.constData();

  // Up to date: nothing again. A newer source file: that one.
  ASSERT_EQ(Run({"--encode", "--exit", "--skip-existing", "-o", Path("out"), "--copy-files", "*.pdf,*.jpg", Path("lib")},
                &errors),
            0);
  EXPECT_FALSE(errors.contains("copied")) << errors.constData();
  // The companions already there are still no files left out; notes.txt, no companion now, is.
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(", 1 not audio in \\d+ s\\n$"))) << errors.constData();
  QFile older(Path("out/Album/booklet.pdf"));
  ASSERT_TRUE(older.open(QIODevice::ReadWrite));
  ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  older.close();
  ASSERT_EQ(Run({"--encode", "--exit", "--skip-existing", "-o", Path("out"), "--copy-files", "*.pdf", "--report",
                 Path("report.json"), Path("lib")},
                &errors),
            0);
  EXPECT_TRUE(errors.contains("1 copied, 1 skipped")) << errors.constData();
  // The copy has its report line beside the job's.
  QFile report(Path("report.json"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  QStringList outcomes;
  for (const QByteArray& line : report.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    outcomes << object.value("outcome").toString() + " " + QFileInfo(object.value("destination").toString()).fileName();
    if (object.value("outcome") == "copied") EXPECT_EQ(object.value("source").toString(), Path("lib/Album/booklet.pdf"));
  }
  outcomes.sort();
  EXPECT_EQ(outcomes, (QStringList{"copied booklet.pdf", "skipped 01.mp3"}));

  // The album's folder named itself: its MP3s go into a destination folder not made yet, and so do
  // its companions, on the first run.
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("flat"), "--copy-files", "*.pdf", Path("lib/Album")}, &errors), 0);
  EXPECT_TRUE(errors.contains("1 encoded, 1 copied")) << errors.constData();
  EXPECT_TRUE(QFileInfo::exists(Path("flat/booklet.pdf")));
}

TEST_F(WindowlessRunTest, AFailedJobFailsTheRunWithOneLineAndItsReason) {
  // Two ways to fail: a source that is no sound file, and a job whose folder cannot be made (a file
  // stands where it would go).
  QFile bad(Path("src/album/bad.wav"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("no sound in here");
  bad.close();
  QDir(dir_.path()).mkpath("out");
  QFile blocker(Path("out/album"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-j", "1", "-o", Path("out"), "--report", Path("report.jsonl"), Path("src")}, &errors), 1);
  ExpectGoodMp3(Path("out/two.mp3"), 22050);
  const QString text = QString::fromUtf8(errors);
  for (const char* name : {"src/album/bad.wav", "src/album/one.wav"})
    EXPECT_EQ(text.count("velmo: " + Path(name) + ": "), 1) << name << "\n" << errors.constData();
  EXPECT_TRUE(text.contains(QRegularExpression("1 encoded, 2 failed in \\d+ s\\n$"))) << errors.constData();
  // Never a box: the reports went to the log as well.
  QFile log(Path("velmo.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(Path("src/album/bad.wav").toUtf8()));

  QStringList failed;
  for (const QJsonObject& line : Report(Path("report.jsonl"))) {
    if (line["outcome"].toString() != "failed") continue;
    const QString source = line["source"].toString();
    failed << source;
    EXPECT_TRUE(line["reason"].toString().startsWith(source + ": ")) << qPrintable(line["reason"].toString());
  }
  failed.sort();
  EXPECT_EQ(failed, QStringList({Path("src/album/bad.wav"), Path("src/album/one.wav")}));
}

// --report given before a glob takes the glob's first file as its name: a sound file, a link or a
// FIFO is refused before any job runs and stays as it was; a report that cannot be written fails
// the run once its jobs are done.
TEST_F(WindowlessRunTest, AReportNeverEatsAFileAndOneThatCannotBeWrittenFailsTheRun) {
  QFile wav(Path("src/two.wav"));
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray sound = wav.readAll();
  wav.close();
  ASSERT_EQ(::symlink(qPrintable(Path("src/two.wav")), qPrintable(Path("link.jsonl"))), 0);
  ASSERT_EQ(::mkfifo(qPrintable(Path("fifo.jsonl")), 0600), 0);
  for (const char* name : {"src/two.wav", "link.jsonl", "fifo.jsonl"}) {
    QByteArray errors;
    EXPECT_EQ(Run({"-e", "-x", "-o", Path("out"), "--report", Path(name), Path("src/album/one.wav")}, &errors), 2)
        << name;
    EXPECT_TRUE(errors.startsWith("velmo: cannot write the report " + Path(name).toUtf8() + ": ")) << errors.constData();
    EXPECT_EQ(errors.count('\n'), 1) << errors.constData();
    EXPECT_FALSE(QFileInfo::exists(Path("out"))) << name << ": a job ran";
  }
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  EXPECT_EQ(wav.readAll(), sound);

  QByteArray errors;
  EXPECT_EQ(Run({"-e", "-x", "-o", Path("out"), "--report", "/dev/full", Path("src")}, &errors), 1);
  ExpectGoodMp3(Path("out/two.mp3"), 22050);
  EXPECT_EQ(QString::fromUtf8(errors).count("velmo: /dev/full: "), 1) << errors.constData();
  // The window's unattended run fails the same way.
  QProcessEnvironment withWindow = Environment();
  withWindow.insert("QT_QPA_PLATFORM", "offscreen");
  EXPECT_EQ(Run({"-e", "-x", "-o", Path("window"), "--report", "/dev/full", Path("src")}, &errors,
                test::BinDir() + "/velmo", withWindow),
            1);
  ExpectGoodMp3(Path("window/two.mp3"), 22050);
  EXPECT_EQ(QString::fromUtf8(errors).count("velmo: /dev/full: "), 1) << errors.constData();

  ASSERT_EQ(Run({"-e", "-x", "-o", Path("fresh"), "--report", Path("fresh.jsonl"), Path("src")}, &errors), 0)
      << errors.constData();
  EXPECT_EQ(Report(Path("fresh.jsonl")).size(), 2);
}

// Root deletes the sources of a library in which another user controls a folder, and that user
// has put a link to root's own folder there. The scan does not enter it; asked to follow links, the
// run encodes what it finds there but deletes nothing through the link.
TEST_F(WindowlessRunTest, ALinkAnotherUserPlantedNeverTakesADeleteOutOfTheLibrary) {
  if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
  QDir(dir_.path()).mkpath("victim");
  QDir(dir_.path()).mkpath("lib");
  test::WriteWav(Path("victim/precious.wav"), 22050, 1, 0.5);
  test::WriteWav(Path("lib/own.wav"), 22050, 1, 0.5);
  ASSERT_TRUE(test::GiveFolderToOtherUser(Path("lib/shared")));
  ASSERT_TRUE(test::RunAsOtherUser("/bin/ln", {"-s", Path("victim"), Path("lib/shared/d")}));

  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "--delete-source", "-o", Path("out"), Path("lib")}, &errors), 0) << errors.constData();
  EXPECT_FALSE(QFileInfo::exists(Path("lib/own.wav")));
  EXPECT_TRUE(QFileInfo::exists(Path("out/own.mp3")));
  EXPECT_TRUE(QFileInfo::exists(Path("victim/precious.wav")));
  EXPECT_FALSE(QFileInfo::exists(Path("out/shared"))) << "the scan entered the link";

  ASSERT_EQ(Run({"-e", "-x", "--follow-links", "--delete-source", "-o", Path("out"), Path("lib")}, &errors), 0)
      << errors.constData();
  ExpectGoodMp3(Path("out/shared/d/precious.mp3"), 22050);
  EXPECT_TRUE(QFileInfo::exists(Path("victim/precious.wav")));
  EXPECT_TRUE(errors.contains("not deleted: the folder d on its way is a symbolic link")) << errors.constData();
}

// Root writes into a destination another user may write to, and that user has planted links there:
// one for a folder of the tree, one at an MP3's name. Neither is written through.
TEST_F(WindowlessRunTest, LinksPlantedInTheDestinationAreNeverWrittenThrough) {
  if (!test::CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
  QDir(dir_.path()).mkpath("victim");
  QFile kept(Path("victim/two.mp3"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("root's own file");
  kept.close();
  ASSERT_TRUE(test::GiveFolderToOtherUser(Path("out")));
  ASSERT_TRUE(test::RunAsOtherUser("/bin/ln", {"-s", Path("victim"), Path("out/album")}));
  ASSERT_TRUE(test::RunAsOtherUser("/bin/ln", {"-s", Path("victim/two.mp3"), Path("out/two.mp3")}));

  QByteArray errors;
  EXPECT_EQ(Run({"-e", "-x", "--overwrite", "-o", Path("out"), Path("src")}, &errors), 1) << errors.constData();
  EXPECT_TRUE(errors.contains(Path("out/album/one.mp3").toUtf8() + ": the folder album on its way is a symbolic link"))
      << errors.constData();
  EXPECT_EQ(QDir(Path("victim")).entryList(QDir::Files | QDir::Hidden), QStringList({"two.mp3"}));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "root's own file");
}

// A program copied alone: its windowless run needs nothing beside it, and a window that cannot be
// loaded is said in one line.
TEST_F(WindowlessRunTest, ACopyOfTheProgramWithoutItsWindowPartStillRunsWithoutAWindowAndSaysWhyNoWindow) {
  QDir(dir_.path()).mkpath("alone");
  ASSERT_TRUE(QFile::copy(test::BinDir() + "/velmo", Path("alone/velmo")));
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src/two.wav")}, &errors, Path("alone/velmo")), 0)
      << errors.constData();
  ExpectGoodMp3(Path("out/two.mp3"), 22050);

  QProcessEnvironment offscreen = Environment();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  EXPECT_EQ(Run({Path("src/two.wav")}, &errors, Path("alone/velmo"), offscreen), 1);
  EXPECT_EQ(errors, "velmo: the window part libvelmo-window.so is neither beside the program nor in its lib/velmo "
                    "folder\n");
}

// A module of the window part's name on LD_LIBRARY_PATH is never loaded, whether the program's own
// is there to take or not. The decoy leaves its marker when loaded and ends the start with its own
// exit code when run; a copy that has it beside itself shows that it would.
TEST_F(WindowlessRunTest, AWindowPartOnTheLoaderPathIsNeverLoaded) {
  const QString decoy = QStringLiteral(DECOY_WINDOW);
  const QString decoyFolder = QFileInfo(decoy).path();
  for (const char* folder : {"alone", "beside"}) {
    QDir(dir_.path()).mkpath(folder);
    ASSERT_TRUE(QFile::copy(test::BinDir() + "/velmo", Path(folder) + "/velmo"));
  }
  ASSERT_TRUE(QFile::copy(decoy, Path("beside/libvelmo-window.so")));
  constexpr int kDecoyExitCode = 86;
  const struct {
    const char* name;
    QString program;
    int exitCode;
    QByteArray marker;
  } starts[] = {
      {"the program beside its window part", test::BinDir() + "/velmo", 0, ""},
      {"a copy without a window part", Path("alone/velmo"), 1, ""},
      {"a copy with the decoy beside it", Path("beside/velmo"), kDecoyExitCode, "loaded\nran\n"},
  };
  for (const auto& start : starts) {
    const QString marker = Path("marker");
    QFile::remove(marker);
    QProcessEnvironment environment = Environment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_LIBRARY_PATH", decoyFolder);
    environment.insert("VELMO_DECOY_MARKER", marker);
    QByteArray errors;
    // Qt's own -platform option leaves the version to the window part, so the start loads it.
    EXPECT_EQ(Run({"-platform", "offscreen", "--version"}, &errors, start.program, environment), start.exitCode)
        << start.name << "\n" << errors.constData();
    QFile left(marker);
    EXPECT_EQ((left.open(QIODevice::ReadOnly) ? left.readAll() : QByteArray()).toStdString(), start.marker.toStdString())
        << start.name;
  }
}

// Help and version are the program's own answers: the same texts as the window part gives (it
// answers once Qt's own -platform option is taken out), from a copy without that part too, mapping
// no window-system library.
TEST_F(WindowlessRunTest, HelpAndVersionNeedNoWindowPart) {
  QDir(dir_.path()).mkpath("alone");
  ASSERT_TRUE(QFile::copy(test::BinDir() + "/velmo", Path("alone/velmo")));
  for (const QStringList& asked : {QStringList{"--help"}, QStringList{"-v"}}) {
    SCOPED_TRACE(asked.join(' ').toStdString());
    QProcess windowPart;
    windowPart.setProcessEnvironment(Environment());
    windowPart.start(test::BinDir() + "/velmo", QStringList{"-platform", "offscreen"} + asked);
    ASSERT_TRUE(windowPart.waitForFinished(120000));
    const QByteArray windowText = windowPart.readAllStandardOutput();
    ASSERT_FALSE(windowText.isEmpty());
    for (const QString& program : {test::BinDir() + "/velmo", Path("alone/velmo")}) {
      QProcess velmo;
      velmo.setProcessEnvironment(Environment());
      velmo.start(program, asked);
      ASSERT_TRUE(velmo.waitForFinished(120000));
      EXPECT_EQ(velmo.exitCode(), 0);
      EXPECT_EQ(velmo.readAllStandardError(), "");
      // The help's usage line names the program as it was started.
      QByteArray expected = windowText;
      expected.replace((test::BinDir() + "/velmo").toUtf8(), program.toUtf8());
      EXPECT_EQ(velmo.readAllStandardOutput(), expected) << qPrintable(program);
    }
  }
  for (const QString& name : QDir(dir_.path()).entryList({"loader.*"}, QDir::Files)) QFile::remove(Path(name));
  QByteArray errors;
  ASSERT_EQ(Run({"--help"}, &errors), 0);
  ASSERT_FALSE(LoadedLibraries().isEmpty());
  for (const char* library : {"libvelmo-window", "libQt6Gui", "libQt6Widgets"})
    EXPECT_FALSE(LoadedLibraries().contains(library)) << library << " was loaded";
}

// A start that would show the window, with no display to show it on, says so and ends with the
// exit code of a usage error instead of waiting for good; a usage error is still told as such.
TEST_F(WindowlessRunTest, AStartThatNeedsAWindowWithoutADisplayEndsWithOneLine) {
  const QByteArray noDisplay =
      "velmo: there is no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set); --encode with "
      "--exit runs without one\n";
  struct Case {
    QStringList arguments;
    QByteArray errors;
  };
  const Case cases[] = {
      {{"--encode", Path("src/two.wav")}, noDisplay},
      {{Path("src/two.wav")}, noDisplay},
      {{}, noDisplay},
      {{"--exit", Path("src")}, noDisplay},
      {{"--jobs", "none", Path("src")}, "velmo: the number of jobs must be a whole number of 1 or more, not \"none\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QByteArray errors;
    EXPECT_EQ(Run(c.arguments, &errors), 2);
    EXPECT_EQ(errors, c.errors);
  }
  EXPECT_FALSE(QFileInfo::exists(Path("src/two.mp3")));
  EXPECT_FALSE(LoadedLibraries().contains("libvelmo-window")) << "the window part was loaded";
}

// Each failure is one line on standard error, naming its file exactly as it is spelt.
TEST_F(WindowlessRunTest, EachFailureIsOneLineWithItsPathAsSpelt) {
  QFile unreadable(Path("src/no  sound .wav"));
  ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
  unreadable.write("no sound in here");
  unreadable.close();
  test::WriteWav(Path("src/two  spaces.wav"), 44100, 1, 0.5);
  ASSERT_TRUE(QDir(dir_.path()).mkpath("src/two  spaces.mp3"));  // a folder where its MP3 would go
  const QString reasons[][2] = {
      {Path("src/no  sound .wav"), ": " + QString::fromUtf8(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT))},
      {Path("src/two  spaces.wav"), ": " + Path("src/two  spaces.mp3") + ": not a regular file (a folder)"},
  };
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-j", "1", Path("src/no  sound .wav"), Path("src/two  spaces.wav")}, &errors), 1);
  const QStringList lines = QString::fromUtf8(errors).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << errors.constData();  // two failures and the summary
  for (const auto& [source, reason] : reasons)
    EXPECT_EQ(lines.count("velmo: " + source + reason), 1) << qPrintable(source) << "\n" << errors.constData();
}

// The WMA reader is bound only for a run that meets a WMA source; a folder's WMA file is one.
TEST_F(WindowlessRunTest, AWmaFileInAFolderIsEncodedToo) {
  ASSERT_TRUE(QFile::copy(test::ToneWma(44100, 2, 1.0), Path("src/album/three.wma")));
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src")}, &errors), 0) << errors.constData();
  ExpectGoodMp3(Path("out/album/three.mp3"), 44100);
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^3 encoded in \\d+ s\\n$"))) << errors.constData();
}

// What a source holds decides whether the run needs the WMA reader, not its name.
TEST_F(WindowlessRunTest, AWmaFileNamedWavIsEncodedByTheWmaReader) {
  ASSERT_TRUE(QFile::copy(test::ToneWma(22050, 1, 1.0), Path("src/named.wav")));
  QByteArray errors;
  ASSERT_EQ(Run({"--encode", "--exit", "-o", Path("out"), Path("src/named.wav")}, &errors), 0) << errors.constData();
  ExpectGoodMp3(Path("out/named.mp3"), 22050);
}

// A write that fails in the middle of a job (the disk is full) is an exception of the encode
// routines: its job still ends in the report as failed, with the report's text as its reason.
TEST_F(WindowlessRunTest, AJobCutShortByAFullDiskHasItsReasonInTheReport) {
  test::TmpfsMount disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << qPrintable(disk.error());
  disk.fill(4096);
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-j", "1", "-o", disk.root(), "--report", Path("report.jsonl"), Path("src/album/one.wav")},
                &errors),
            1);
  const QList<QJsonObject> report = Report(Path("report.jsonl"));
  ASSERT_EQ(report.size(), 1) << errors.constData();
  EXPECT_EQ(report[0]["outcome"].toString(), "failed");
  EXPECT_TRUE(report[0]["reason"].toString().startsWith(Path("src/album/one.wav") + ": "))
      << qPrintable(report[0]["reason"].toString()) << "\n" << errors.constData();
}

// On a terminal the status line rewrites itself; a failure's line never lands in the middle of it.
TEST_F(WindowlessRunTest, AFailureLineOnATerminalStartsOnAClearedLine) {
  // A job that fails while the run goes on: a folder stands where its MP3 would go.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out/two.mp3"));
  int terminal = -1;
  const QByteArray program = (test::BinDir() + "/velmo").toUtf8();
  const QByteArray out = Path("out").toUtf8(), src = Path("src").toUtf8(), work = dir_.path().toUtf8();
  const QProcessEnvironment environment = Environment();
  QList<QByteArray> variables;
  for (const QString& key : environment.keys()) variables << (key + "=" + environment.value(key)).toUtf8();
  std::vector<char*> envp;
  for (QByteArray& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(work.constData()) != 0) ::_exit(127);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);  // only standard error stays on the terminal
    ::execle(program.constData(), "velmo", "-e", "-x", "-o", out.constData(), src.constData(), nullptr, envp.data());
    ::_exit(127);
  }
  QByteArray seen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, n);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const qsizetype line = seen.indexOf("velmo: " + Path("src/two.wav").toUtf8());
  ASSERT_GE(line, 0) << seen.constData();
  // Either nothing came before it, or the status line was cleared right before it.
  EXPECT_TRUE(line == 0 || seen.mid(0, line).endsWith("\r\x1b[K") || seen.mid(0, line).endsWith("\n"))
      << seen.toStdString();
  EXPECT_TRUE(seen.contains("1 encoded, 1 failed in")) << seen.toStdString();
}

TEST_F(WindowlessRunTest, WhatIsNoAudioIsLeftOutWithThatWordAndADamagedSourceFailsOnce) {
  ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", Path("src/two.wav"), "-c:a", "alac", Path("src/two.m4a")}), 0);
  ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1",
                                        Path("src/cover.jpg")}),
            0);
  QFile notes(Path("src/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("track list\n");
  notes.close();
  QFile list(Path("list.txt"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write((Path("src/two.m4a") + "\n" + Path("src/cover.jpg") + "\n" + Path("src/notes.txt") + "\n").toUtf8());
  list.close();
  QByteArray errors;
  EXPECT_EQ(Run({"--encode", "--exit", "-o", Path("out"), "--files-from", Path("list.txt")}, &errors), 0) << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^1 encoded, 2 not audio in \\d+ s\\n$"))) << errors.constData();
  ExpectGoodMp3(Path("out/two.mp3"), 22050);

  // The first bytes of an MP4 and nothing more: audio by its name, and unreadable.
  QFile m4a(Path("src/two.m4a"));
  ASSERT_TRUE(m4a.open(QIODevice::ReadWrite));
  ASSERT_TRUE(m4a.resize(300));
  m4a.close();
  EXPECT_EQ(Run({"--encode", "--exit", "-o", Path("out2"), Path("src/two.m4a")}, &errors), 1);
  EXPECT_EQ(QString::fromUtf8(errors).count("velmo: " + Path("src/two.m4a") + ": "), 1) << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains("1 failed")) << errors.constData();
}

// A job that ends without its MP3 takes away the empty folders its naming made, and only those: a
// folder that was there before stays, and so does one another job's MP3 went into.
TEST_F(WindowlessRunTest, AFailedJobLeavesNoFolderItMade) {
  const auto tagged = [&](const QString& name, const QString& artist, const QString& album, bool cutShort) {
    const QString path = Path("tagged/" + name + ".wav");
    ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=2", "-metadata",
                                          "artist=" + artist, "-metadata", "album=" + album, "-metadata",
                                          "title=" + name, path}),
              0);
    if (!cutShort) return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
  };
  QDir(dir_.path()).mkpath("tagged");
  QDir(dir_.path()).mkpath("out/Kept");
  tagged("lost", "Artist", "Album", true);
  tagged("halfway", "Kept", "New", true);
  tagged("good", "Shared", "Album", false);
  tagged("broken", "Shared", "Album", true);
  QByteArray errors;
  for (const QString& name : {"lost", "halfway"})
    EXPECT_EQ(Run({"-e", "-x", "-o", Path("out"), "--pattern", "<artist>/<album>/<title>", Path("tagged/" + name + ".wav")},
                  &errors),
              1)
        << errors.constData();
  EXPECT_EQ(Run({"-e", "-x", "-j", "2", "-o", Path("out"), "--pattern", "<artist>/<album>/<title>", Path("tagged/good.wav"),
                 Path("tagged/broken.wav")},
                &errors),
            1)
      << errors.constData();
  ExpectGoodMp3(Path("out/Shared/Album/good.mp3"), 44100);
  QStringList left;
  for (const QString& folder : {"out/Artist", "out/Kept/New"})
    if (QFileInfo::exists(Path(folder))) left << folder;
  EXPECT_EQ(left, QStringList());
  EXPECT_TRUE(QFileInfo(Path("out/Kept")).isDir());
  EXPECT_EQ(QDir(Path("out/Shared/Album")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"good.mp3"}));
}

class CommandLineDefaults : public WindowlessRunTest {
 protected:
  void SetUp() override {
    WindowlessRunTest::SetUp();
    QDir(dir_.path()).mkpath("in");
    test::WriteWav(Path("in/stereo.wav"), 44100, 2, 3.0);
    test::WriteWav(Path("in/mono.wav"), 44100, 1, 3.0);
  }
  // The run's MP3 of in/NAME.wav, encoded with arguments.
  QString Velmo(const QStringList& arguments, const QString& name) {
    QByteArray errors;
    const QString out = Path("velmo-" + QString::number(++runs_));
    EXPECT_EQ(Run(QStringList{"--encode", "--exit", "--quiet", "-o", out} + arguments + QStringList{Path("in/" + name + ".wav")},
                  &errors),
              0)
        << errors.constData();
    return out + "/" + name + ".mp3";
  }
  QString Lame(const QStringList& arguments, const QString& name) {
    const QString mp3 = Path("lame-" + QString::number(++runs_) + ".mp3");
    QByteArray output;
    EXPECT_EQ(test::RunProgram("lame", QStringList{"--silent", "--noreplaygain"} + arguments +
                                           QStringList{Path("in/" + name + ".wav"), mp3},
                               &output),
              0)
        << output.constData();
    return mp3;
  }
  void Store(const QString& name, quint32 value) {
    qputenv("VELMO_REGISTRY", QFile::encodeName(Path("settings.json")));
    ASSERT_TRUE(registry::Key::create("HKLM", kSettingsKeyPath));
    std::optional<registry::Key> key = registry::Key::open("HKLM", kSettingsKeyPath, registry::Access::Full);
    ASSERT_TRUE(key);
    key->writeInteger(name, value);
    qunsetenv("VELMO_REGISTRY");
  }
  int runs_ = 0;
};

TEST_F(CommandLineDefaults, WithNoModeOrQualityStoredOrGivenTheAudioFramesAreTheLameCommandsOwn) {
  struct Case {
    QStringList arguments;  // the same for both programs
    QString source;
    int channelMode;  // of the frames: joint stereo for a stereo source, a mono one kept mono
  } const cases[] = {
      {{"-b", "192"}, "stereo", 1},
      {{"-V", "2"}, "stereo", 1},
      {{"-b", "192"}, "mono", 3},
      {{"-V", "2"}, "mono", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.arguments.join(' ') + " " + c.source));
    const QString ours = Velmo(c.arguments, c.source);
    const QByteArray frames = AudioFrames(ours);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames == AudioFrames(Lame(c.arguments, c.source)));
    EXPECT_EQ(test::ScanMp3(ours).frames.at(1).channelMode, c.channelMode);
  }
}

TEST_F(CommandLineDefaults, AMonoSourceStaysMonoHoweverItsRowsWereAdded) {
  // The rows learn the channels where they are added: a file FFmpeg reads, a sheet's tracks.
  for (const QString name : {"stereo", "mono"}) {
    ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", Path("in/" + name + ".wav"), "-c:a", "alac",
                                          Path("in/" + name + ".m4a")}),
              0);
    QFile sheet(Path("in/" + name + ".cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"" + name.toUtf8() + ".wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
  }
  struct Case {
    QString source;
    int channelMode;  // of each MP3's frames
  } const cases[] = {
      {"stereo.m4a", 1},
      {"mono.m4a", 3},
      {"stereo.cue", 1},
      {"mono.cue", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.source));
    QByteArray errors;
    const QString out = Path("velmo-" + QString::number(++runs_));
    ASSERT_EQ(Run({"--encode", "--exit", "--quiet", "-o", out, "-b", "192", Path("in/" + c.source)}, &errors), 0)
        << errors.constData();
    const QStringList mp3s = QDir(out).entryList({"*.mp3"}, QDir::Files);
    EXPECT_EQ(mp3s.size(), c.source.endsWith(".cue") ? 2 : 1);
    for (const QString& mp3 : mp3s) {
      const test::Mp3Scan scan = test::ScanMp3(out + "/" + mp3);
      ASSERT_GE(scan.frames.size(), 2u) << qPrintable(mp3);
      EXPECT_EQ(scan.frames[1].channelMode, c.channelMode) << qPrintable(mp3);
    }
  }
}

TEST_F(CommandLineDefaults, AModeOrQualityGivenOrStoredIsTheOneUsed) {
  // -m stereo: two channels of plain stereo, as the window encodes, for a mono source too.
  for (const QString source : {"stereo", "mono"}) {
    const test::Mp3Scan scan = test::ScanMp3(Velmo({"-b", "192", "-m", "stereo"}, source));
    ASSERT_GE(scan.frames.size(), 2u);
    EXPECT_EQ(scan.frames[1].channelMode, 0) << qPrintable(source);
  }
  // A quality stored from the window: its "High", LAME's quality 2, with the copyright bit.
  Store("Quality", 1);
  EXPECT_TRUE(AudioFrames(Velmo({"-b", "192"}, "stereo")) == AudioFrames(Lame({"-b", "192", "-q", "2", "-c"}, "stereo")));
  // A mode stored from the window ("Stereo").
  Store("SMode", 0);
  const test::Mp3Scan scan = test::ScanMp3(Velmo({"-b", "192"}, "mono"));
  ASSERT_GE(scan.frames.size(), 2u);
  EXPECT_EQ(scan.frames[1].channelMode, 0);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder scan counts what it passes over that is no audio, as the files named are counted.
TEST_F(WindowlessRunTest, AScanCountsTheFilesItLeavesOutAsNoAudio) {
  for (const char* name : {"src/cover.jpg", "src/album/notes.txt"}) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no sound here\n");
  }
  QByteArray errors;
  ASSERT_EQ(Run({"-e", "-x", "-o", Path("out"), Path("src")}, &errors), 0) << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^2 encoded, 2 not audio in \\d+ s\\n$")))
      << errors.constData();
}

// MP3 files in a scanned folder: with --output-dir they are sources (copied as they are with
// --lossy copy), save those inside the destination itself; without it they may be earlier MP3s
// beside their sources and are left out, counted with their own word and never as no audio.
TEST_F(WindowlessRunTest, AScanTakesMp3SourcesOnlyWhenTheirMp3sGoElsewhereAndCountsThoseItLeavesOut) {
  const QString mp3 = Path("src/album/lossy.mp3");
  QDir().mkpath(Path("src/album"));
  ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", Path("src/two.wav"), "-c:a", "libmp3lame", "-b:a",
                                        "96k", mp3}),
            0);
  QFile cover(Path("src/cover.jpg"));
  ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
  cover.write("no sound here\n");
  cover.close();

  QByteArray errors;
  // The destination inside the scanned folder, with an MP3 of an earlier run in it.
  ASSERT_EQ(Run({"-e", "-x", "-o", Path("src/out"), "--lossy", "copy", Path("src")}, &errors), 0) << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^2 encoded, 1 copied, 1 not audio in \\d+ s\\n$")))
      << errors.constData();
  EXPECT_EQ(Contents(Path("src/out/album/lossy.mp3")), Contents(mp3));
  // Again: the three MP3s made then are left out of the scan, not taken for sources.
  ASSERT_EQ(Run({"-e", "-x", "-o", Path("src/out"), "--lossy", "copy", "--overwrite", Path("src")}, &errors), 0)
      << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(
      QRegularExpression("^2 encoded, 1 skipped, 1 not audio, 3 MP3 left out in \\d+ s\\n$")))
      << errors.constData();

  // Beside the sources: the MP3 source and the earlier MP3s are left out, each said as such.
  QDir(Path("src/out")).removeRecursively();
  ASSERT_EQ(Run({"-e", "-x", "--dry-run", Path("src")}, &errors), 0) << errors.constData();
  EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("2 encoded, 1 not audio, 1 MP3 left out")))
      << errors.constData();
}

// --lossy: an MP3 source copied byte for byte or encoded again, the other lossy sources encoded
// in either case, and every lossy source left out with its reason.
TEST_F(WindowlessRunTest, LossySourcesAreEncodedCopiedOrLeftOutAsAsked) {
  const QString mp3 = Path("src/lossy.mp3"), m4a = Path("src/lossy.m4a"), wav = Path("src/two.wav");
  ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "96k",
                                        "-metadata", "title=Kept", mp3}),
            0);
  ASSERT_EQ(test::RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", m4a}), 0);
  const struct Case {
    const char* mode;
    const char* summary;
    const char* mp3Outcome;
    const char* m4aOutcome;
    const char* dryRunSummary;  // what a dry run of the same tells
  } cases[] = {
      {"encode", "^3 encoded in \\d+ s\\n$", "encoded", "encoded", "^dry run, nothing written: 3 encoded in"},
      {"copy", "^2 encoded, 1 copied in \\d+ s\\n$", "copied", "encoded", "^dry run, nothing written: 2 encoded, 1 copied in"},
      {"skip", "^1 encoded, 2 skipped in \\d+ s\\n$", "skipped", "skipped",
       "^dry run, nothing written: 1 encoded, 2 skipped in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const QString out = Path(QStringLiteral("out-%1").arg(c.mode)), report = out + ".jsonl";
    QByteArray errors;
    ASSERT_EQ(Run({"-e", "-x", "--dry-run", "-o", out, "--lossy", c.mode, mp3, m4a, wav}, &errors), 0);
    EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(c.dryRunSummary))) << errors.constData();
    ASSERT_EQ(Run({"-e", "-x", "-o", out, "--lossy", c.mode, "--report", report, mp3, m4a, wav}, &errors), 0)
        << errors.constData();
    EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression(c.summary))) << errors.constData();
    std::map<QString, QJsonObject> bySource;
    for (const QJsonObject& line : Report(report)) bySource[line["source"].toString()] = line;
    ASSERT_EQ(bySource.size(), 3u);
    EXPECT_EQ(bySource[mp3]["outcome"].toString(), c.mp3Outcome);
    EXPECT_EQ(bySource[m4a]["outcome"].toString(), c.m4aOutcome);
    EXPECT_EQ(bySource[wav]["outcome"].toString(), "encoded");
    const QString copy = out + "/lossy.mp3";
    if (QString(c.mp3Outcome) == "copied") {
      EXPECT_EQ(Contents(copy), Contents(mp3));
      EXPECT_EQ(bySource[mp3]["bytes"].toInteger(), QFileInfo(mp3).size());
      // Committed as every MP3 is: no temporary file is left beside it.
      EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
      // Again: the copy is there already, without a record, and is left as it is without a word.
      ASSERT_EQ(Run({"-e", "-x", "-o", out, "--lossy", c.mode, mp3}, &errors), 0);
      EXPECT_TRUE(QString::fromUtf8(errors).contains(QRegularExpression("^0 encoded, 1 skipped in \\d+ s\\n$")))
          << errors.constData();
    } else if (QString(c.mp3Outcome) == "encoded") {
      EXPECT_NE(Contents(copy), Contents(mp3));
      ExpectGoodMp3(copy, 22050);
    } else {
      EXPECT_FALSE(QFileInfo::exists(copy));
      EXPECT_EQ(bySource[mp3]["reason"].toString(), mp3 + ": lossy source left out");
    }
  }
  QByteArray errors;
  EXPECT_EQ(Run({"-e", "-x", "--lossy", "again", mp3}, &errors), 2);
  EXPECT_TRUE(errors.contains("--lossy must be one of encode, copy, skip, not \"again\"")) << errors.constData();
}

}  // namespace
}  // namespace velmo
