// A mirror kept with -o over years and machines: each MP3 records its source, so a re-run finds
// every source's own MP3 whatever order or process it comes in, a change of settings encodes
// again, an MP3 Velmo did not make is kept unless --overwrite, and processes sharing one tree
// never replace each other's files.
#include "tests/e2e/desktop/LibraryRunFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <csignal>
#include <sys/types.h>

namespace velmo::test {
namespace {

constexpr int kAiff16 = 0x020000 /*SF_FORMAT_AIFF*/ | 0x0002 /*PCM_16*/;

class MirrorRun : public LibraryRunFixture {
 protected:
  // lib/song.wav and lib/song.aiff: one name for two sources.
  void MakePair() {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("lib"));
    WriteWav(Path("lib/song.wav"), 44100, 2, 0.3);
    WriteSoundFile(Path("lib/song.aiff"), kAiff16, 44100, 1, 0.5);
  }
  // Each listed file by itself, one process after the other; the summaries in order.
  QStringList RunEach(const QStringList& files, const QStringList& options) {
    QStringList summaries;
    for (const QString& file : files) {
      QByteArray errors;
      EXPECT_EQ(RunVelmo(QStringList{"-ex", "-o", "out"} + options + QStringList{"--files-from", "-"}, &errors,
                         file.toUtf8() + '\n'),
                0)
          << errors.constData();
      summaries << QString::fromUtf8(errors).trimmed();
    }
    return summaries;
  }
  QDateTime Modified(const QString& name) const { return QFileInfo(Path(name)).lastModified(); }
};

TEST_F(MirrorRun, TwoSourcesOfOneNameKeepTheirOwnMp3sInAnyOrderAndAnyProcess) {
  MakePair();
  struct Case {
    const char* what;
    QStringList firstRun;  // files of the first run, one process each
    QStringList again;     // files of the re-run, one process each (empty: one process for both)
  };
  const Case cases[] = {
      {"wav first, re-run swapped in two processes", {"lib/song.wav", "lib/song.aiff"}, {"lib/song.aiff", "lib/song.wav"}},
      {"aiff first, re-run swapped in one process", {"lib/song.aiff", "lib/song.wav"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Path("out")).removeRecursively();
    for (const QString& summary : RunEach(c.firstRun, {"--skip-existing"}))
      EXPECT_TRUE(summary.startsWith("1 encoded in ")) << summary.toStdString();
    EXPECT_EQ(Tree("out"), QStringList({"./lib/song (2).mp3", "./lib/song.mp3"}));
    // The first one's source has the plain name, the other the numbered one.
    const bool wavFirst = c.firstRun[0].endsWith(".wav");
    EXPECT_NEAR(ProbeDuration(Path("out/lib/song.mp3")), wavFirst ? 0.3 : 0.5, 0.1);
    EXPECT_NEAR(ProbeDuration(Path("out/lib/song (2).mp3")), wavFirst ? 0.5 : 0.3, 0.1);
    const QDateTime plain = Modified("out/lib/song.mp3"), numbered = Modified("out/lib/song (2).mp3");

    if (c.again.isEmpty()) {
      QByteArray errors;
      ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "--skip-existing", "--files-from", "-"}, &errors,
                         (c.firstRun[1] + u'\n' + c.firstRun[0] + u'\n').toUtf8()),
                0)
          << errors.constData();
      EXPECT_TRUE(errors.startsWith("0 encoded, 2 skipped in ")) << errors.constData();
    } else {
      for (const QString& summary : RunEach(c.again, {"--skip-existing"}))
        EXPECT_TRUE(summary.startsWith("0 encoded, 1 skipped in ")) << summary.toStdString();
    }
    EXPECT_EQ(Tree("out"), QStringList({"./lib/song (2).mp3", "./lib/song.mp3"}));
    EXPECT_EQ(Modified("out/lib/song.mp3"), plain);
    EXPECT_EQ(Modified("out/lib/song (2).mp3"), numbered);

    // Without --skip-existing each source writes its own MP3 again, never the other's.
    RunEach({c.firstRun[1]}, {});
    EXPECT_EQ(Modified("out/lib/song.mp3"), plain);
    EXPECT_NEAR(ProbeDuration(Path("out/lib/song (2).mp3")), wavFirst ? 0.5 : 0.3, 0.1);
  }
}

// A source given once by itself and once through its folder is one source: its MP3 is found again
// by the absolute name its record took the first time. A namesake of another root is still
// another source, whichever way either was given.
TEST_F(MirrorRun, ASourceGivenAloneAndThroughItsFolderKeepsOneMp3) {
  for (const char* folder : {"alb/B", "other/B"}) ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
  WriteWav(Path("alb/B/t1.wav"), 44100, 2, 0.3);
  WriteWav(Path("other/B/t1.wav"), 44100, 1, 0.5);
  const struct {
    const char* what;
    QStringList first, then;
    const char* thenSummary;
    QStringList tree;
  } cases[] = {
      {"alone, then its folder, skipping", {"alb/B/t1.wav"}, {"--skip-existing", "alb/B"}, "0 encoded, 1 skipped in ",
       {"./t1.mp3"}},
      {"alone, then its folder, again", {"alb/B/t1.wav"}, {"alb/B"}, "1 encoded in ", {"./t1.mp3"}},
      {"alone, then a namesake's folder", {"alb/B/t1.wav"}, {"other/B"}, "1 encoded in ", {"./t1 (2).mp3", "./t1.mp3"}},
      {"its folder, then a namesake alone", {"alb/B"}, {"other/B/t1.wav"}, "1 encoded in ",
       {"./t1 (2).mp3", "./t1.mp3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Path("o5")).removeRecursively();
    QByteArray errors;
    ASSERT_EQ(RunVelmo(QStringList{"-ex", "-o", "o5"} + c.first, &errors), 0) << errors.constData();
    ASSERT_EQ(RunVelmo(QStringList{"-ex", "-o", "o5"} + c.then, &errors), 0) << errors.constData();
    EXPECT_TRUE(errors.startsWith(c.thenSummary)) << errors.constData();
    EXPECT_EQ(Tree("o5"), c.tree);
    // The plain name stays the first source's.
    EXPECT_NEAR(ProbeDuration(Path("o5/t1.mp3")), 0.3, 0.1);
  }
}

// Two discs of one album share track numbers and titles, so the pattern names their tracks alike.
// Whichever disc comes first, in one process or split over several, each disc keeps its own MP3s
// and a re-run in any order skips them all.
TEST_F(MirrorRun, TwoDiscsNamedAlikeByThePatternKeepTheirOwnMp3s) {
  QStringList discs[2];
  for (int disc = 0; disc < 2; ++disc) {
    const QString folder = QStringLiteral("lib/CD%1").arg(disc + 1);
    ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
    for (int track = 1; track <= 3; ++track) {
      const QString wav = Path(folder + QStringLiteral("/%1.wav").arg(track));
      WriteWav(wav, 44100, 1, disc == 0 ? 0.3 : 0.5);
      const QString flac = folder + QStringLiteral("/%1.flac").arg(track);
      ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-metadata", "album_artist=Band", "-metadata",
                                      "album=Album", "-metadata", QStringLiteral("track=%1").arg(track), "-metadata",
                                      QStringLiteral("title=Song %1").arg(track), Path(flac)}),
                0);
      QFile::remove(wav);
      discs[disc] << flac;
    }
  }
  // Each process gets its files named on its command line.
  const auto runProcesses = [this](const QList<QStringList>& processes, const char* summary) {
    for (const QStringList& files : processes) {
      QByteArray errors;
      EXPECT_EQ(RunVelmo(QStringList{"-ex", "--skip-existing", "-o", "out", "--pattern",
                                     "<albumartist>/<album>/<track> - <title>"} + files,
                         &errors),
                0)
          << errors.constData();
      EXPECT_TRUE(errors.startsWith(QByteArray(summary).replace("%n", QByteArray::number(files.size()))))
          << errors.constData();
    }
  };
  const QStringList interleaved = {discs[1][0], discs[0][0], discs[1][1], discs[0][1], discs[1][2], discs[0][2]};
  const struct {
    const char* what;
    QList<QStringList> first, again;
  } cases[] = {
      {"disc 1 then disc 2 in two processes, re-run swapped in one", {discs[0], discs[1]}, {discs[1] + discs[0]}},
      {"disc 2 first in one process, re-run in three shards", {discs[1] + discs[0]},
       {interleaved.mid(0, 2), interleaved.mid(2, 2), interleaved.mid(4, 2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Path("out")).removeRecursively();
    runProcesses(c.first, "%n encoded in ");
    const QStringList tree = Tree("out");
    ASSERT_EQ(tree.size(), 6) << tree.join(' ').toStdString();
    QMap<QString, QDateTime> made;
    for (const QString& file : tree) made[file] = Modified("out/" + file);
    for (const QString& file : tree) {
      if (file.endsWith(" (2).mp3")) continue;
      // Each name holds one disc's track and its " (2)" the other's.
      const QString numbered = file.chopped(4) + " (2).mp3";
      ASSERT_TRUE(tree.contains(numbered)) << tree.join(' ').toStdString();
      EXPECT_NEAR(ProbeDuration(Path("out/" + file)) + ProbeDuration(Path("out/" + numbered)), 0.8, 0.15);
      EXPECT_NEAR(std::abs(ProbeDuration(Path("out/" + file)) - ProbeDuration(Path("out/" + numbered))), 0.2, 0.1);
    }
    runProcesses(c.again, "0 encoded, %n skipped in ");
    EXPECT_EQ(Tree("out"), tree);
    for (const QString& file : tree) EXPECT_EQ(Modified("out/" + file), made[file]) << file.toStdString();
  }
}

TEST_F(MirrorRun, AChangeOfTheSettingsEncodesAgain) {
  MakePair();
  struct Step {
    QStringList options;
    const char* summary;
  };
  const Step steps[] = {
      {{"-b", "192"}, "1 encoded in "},
      {{"-b", "192"}, "0 encoded, 1 skipped in "},
      {{"-V", "2"}, "1 encoded in "},
      {{"-V", "2"}, "0 encoded, 1 skipped in "},
      {{"-V", "2", "--replaygain"}, "1 encoded in "},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.options.join(' ').toStdString());
    const QStringList summaries = RunEach({"lib/song.wav"}, step.options + QStringList{"--skip-existing"});
    EXPECT_TRUE(summaries.value(0).startsWith(step.summary)) << summaries.value(0).toStdString();
  }
  EXPECT_EQ(Tree("out"), QStringList({"./lib/song.mp3"}));
}

TEST_F(MirrorRun, AnMp3WithoutARecordIsKeptAndReportedUnlessOverwriteIsGiven) {
  MakePair();
  ASSERT_TRUE(QDir(dir_.path()).mkpath("out"));
  const QByteArray foreign("an MP3 from another program");
  {
    QFile file(Path("out/song.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(foreign);
  }
  for (const QStringList& options : {QStringList{}, QStringList{"--skip-existing"}}) {
    SCOPED_TRACE(options.join(' ').toStdString());
    QByteArray errors;
    ASSERT_EQ(RunVelmo(QStringList{"-ex", "-o", "out"} + options + QStringList{"lib/song.wav"}, &errors), 0)
        << errors.constData();
    const QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << errors.constData();
    EXPECT_TRUE(lines[0].contains(Path("out/song.mp3")) && lines[0].contains("--overwrite")) << errors.constData();
    EXPECT_TRUE(lines[1].startsWith("0 encoded, 1 skipped in ")) << errors.constData();
    QFile file(Path("out/song.mp3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), foreign);
    EXPECT_EQ(Tree("out"), QStringList({"./song.mp3"}));
  }
  QByteArray errors;
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "--skip-existing", "--overwrite", "lib/song.wav"}, &errors), 0)
      << errors.constData();
  EXPECT_TRUE(errors.startsWith("1 encoded in ")) << errors.constData();
  EXPECT_NEAR(ProbeDuration(Path("out/song.mp3")), 0.3, 0.1);
  // Now it is Velmo's: the next run skips it without a word.
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "--skip-existing", "lib/song.wav"}, &errors), 0) << errors.constData();
  EXPECT_TRUE(errors.startsWith("0 encoded, 1 skipped in ")) << errors.constData();
}

// A PAF or IRCAM file cut short reads as a shorter sound without a word, as their headers give no
// length: its MP3, made while it was whole, is kept and the cut reported, in the run and in the
// dry run, unless --overwrite.
TEST_F(MirrorRun, AnMp3OfASourceCutShortIsKeptAndReportedUnlessOverwriteIsGiven) {
  const struct {
    const char* name;
    int format;
  } formats[] = {{"song.paf", 0x050000 /*SF_FORMAT_PAF*/ | 0x0002}, {"song.sf", 0x0A0000 /*SF_FORMAT_IRCAM*/ | 0x0002}};
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    QDir(Path("out")).removeRecursively();
    QDir(Path("lib")).removeRecursively();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("lib"));
    const QString source = Path(QStringLiteral("lib/") + f.name), mp3 = Path("out/song.mp3");
    WriteSoundFile(source, f.format, 44100, 1, 2.0);
    QByteArray errors;
    ASSERT_EQ(RunVelmo({"-ex", "-o", "out", source}, &errors), 0) << errors.constData();
    const QByteArray whole = bytesOf(mp3);
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_TRUE(QFile::resize(source, QFileInfo(source).size() / 2));  // about half the sound

    const QString told = "velmo: " + source + ": kept " + mp3 +
                         ": its source is shorter than the one it was made from (--overwrite replaces it)";
    for (const QStringList& options : {QStringList{}, QStringList{"--skip-existing"}}) {
      SCOPED_TRACE(options.join(' ').toStdString());
      ASSERT_EQ(RunVelmo(QStringList{"-ex", "-o", "out"} + options + QStringList{source}, &errors), 0)
          << errors.constData();
      const QStringList lines = QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts);
      ASSERT_EQ(lines.size(), 2) << errors.constData();
      EXPECT_EQ(lines[0].toStdString(), told.toStdString());
      EXPECT_TRUE(lines[1].startsWith("0 encoded, 1 skipped in ")) << errors.constData();
      EXPECT_EQ(bytesOf(mp3), whole);
    }
    QProcess dry;
    dry.setProcessEnvironment(Environment());
    dry.setWorkingDirectory(dir_.path());
    dry.start(BinDir() + "/velmo", {"--dry-run", "-o", "out", source});
    ASSERT_TRUE(dry.waitForFinished(120000));
    EXPECT_EQ(dry.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(dry.readAllStandardOutput()).toStdString(),
              ("skip " + source + ": " + mp3 + " was made from a longer source (--overwrite replaces it)\n").toStdString());

    ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "--overwrite", source}, &errors), 0) << errors.constData();
    EXPECT_TRUE(errors.startsWith("1 encoded in ")) << errors.constData();
    EXPECT_NEAR(ProbeDuration(mp3), 1.0, 0.1);
    EXPECT_EQ(Tree("out"), QStringList({"./song.mp3"}));
  }
}

// A folder listed relative keeps its own name below -o, as a file listed relative keeps its
// folders: the same library gives one tree whether its list names folders or files.
TEST_F(MirrorRun, AFolderListedRelativeKeepsItsOwnName) {
  MakeLibrary();
  const struct {
    const char* list;
    const char* in;  // the working folder, below the test's
  } cases[] = {{"A\nB\n", "lib"}, {"lib/A\nlib/B/deep/1.wav\nlib/B/deep/2.wav\nlib/B/deep/3.wav\n", ""}, {"lib\n", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    QDir(Path("out")).removeRecursively();
    QProcess velmo;
    velmo.setProcessEnvironment(Environment());
    velmo.setWorkingDirectory(Path(c.in));
    velmo.start(BinDir() + "/velmo", {"-ex", "-o", Path("out"), "--files-from", "-"});
    velmo.write(c.list);
    velmo.closeWriteChannel();
    ASSERT_TRUE(velmo.waitForFinished(120000));
    EXPECT_EQ(velmo.exitCode(), 0) << velmo.readAllStandardError().constData();
    const QString top = std::string(c.in).empty() ? "./lib/" : "./";
    QStringList expected;
    for (const char* name : {"A/1", "A/2", "A/3", "B/deep/1", "B/deep/2", "B/deep/3"})
      expected << top + QLatin1String(name) + ".mp3";
    EXPECT_EQ(Tree("out"), expected);
  }
}

// Every file and folder below the test's folder with its size and modification time.
QStringList ListingWithTimes(const QString& folder) {
  QProcess find;
  find.setWorkingDirectory(folder);
  find.start("find", {".", "-printf", "%p %s %T@\\n"});
  find.waitForFinished();
  QStringList lines = QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  lines.sort();
  return lines;
}

// A dry run tells each job's step (encode, or skip with its reason) and the summary, exits 0, and
// leaves every file and folder as it was: no MP3, no folder, no report.
TEST_F(MirrorRun, ADryRunTellsEachJobsStepAndWritesNothing) {
  MakeLibrary();
  QByteArray errors;
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "lib/A/1.wav"}, &errors), 0) << errors.constData();
  {
    QFile foreign(Path("out/2.mp3"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("another program's");
  }
  const QStringList before = ListingWithTimes(dir_.path());
  QProcess velmo;
  velmo.setProcessEnvironment(Environment());
  velmo.setWorkingDirectory(dir_.path());
  velmo.start(BinDir() + "/velmo", {"--dry-run", "--skip-existing", "--report", "report.jsonl", "-o", "out",
                                    "lib/A/1.wav", "lib/A/2.wav", "lib/A/3.wav", "lib/A/3.wav", "lib/B"});
  ASSERT_TRUE(velmo.waitForFinished(120000));
  EXPECT_EQ(velmo.exitCode(), 0);
  const QString errorText = QString::fromUtf8(velmo.readAllStandardError());
  EXPECT_TRUE(QRegularExpression("^dry run, nothing written: 4 encoded, 3 skipped in 0 s\n$").match(errorText).hasMatch())
      << errorText.toStdString();
  const QStringList expected = {
      "skip " + Path("lib/A/1.wav") + ": " + Path("out/1.mp3") + " is up to date",
      "skip " + Path("lib/A/2.wav") + ": " + Path("out/2.mp3") +
          " has no Velmo record of its source (--overwrite replaces it)",
      "encode " + Path("lib/A/3.wav") + " -> " + Path("out/3.mp3"),
      "skip " + Path("lib/A/3.wav") + ": listed before",
      "encode " + Path("lib/B/deep/1.wav") + " -> " + Path("out/deep/1.mp3"),
      "encode " + Path("lib/B/deep/2.wav") + " -> " + Path("out/deep/2.mp3"),
      "encode " + Path("lib/B/deep/3.wav") + " -> " + Path("out/deep/3.mp3"),
  };
  EXPECT_EQ(QString::fromUtf8(velmo.readAllStandardOutput()).toStdString(), (expected.join(u'\n') + u'\n').toStdString());
  EXPECT_EQ(ListingWithTimes(dir_.path()).join(u'\n').toStdString(), before.join(u'\n').toStdString());
}

// --mirror removes, after the run, the MP3s whose recorded source under the folders given is
// gone, with the folders that leaves empty; MP3s Velmo did not make and other files stay. An empty
// root (a disk not mounted) or a removal of more than a tenth of the mirror removes nothing and
// fails, unless --force lifts the limit.
TEST_F(MirrorRun, MirrorRemovesTheMp3sOfGoneSourcesAndNothingElse) {
  for (const QString& folder : {QStringLiteral("lib/A"), QStringLiteral("lib/B"), QStringLiteral("lib/C")})
    ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
  for (int n = 1; n <= 10; ++n) WriteWav(Path(QStringLiteral("lib/A/%1.wav").arg(n)), 8000, 1, 0.2);
  for (const char* name : {"lib/B/1.wav", "lib/B/2.wav", "lib/C/1.wav"}) WriteWav(Path(name), 8000, 1, 0.2);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "lib"}, &errors), 0) << errors.constData();
  const auto write = [this](const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  write("out/A/foreign.mp3", "another program's MP3");
  write("out/B/cover.jpg", "a picture");
  const QStringList mirror = Tree("out");
  const auto without = [&mirror](const QStringList& gone) {
    QStringList left = mirror;
    for (const QString& file : gone) left.removeAll(file);
    return left;
  };

  // One gone source of fourteen MP3s: a dry run tells it and leaves it, the run removes it and its
  // emptied folder, and reports it.
  ASSERT_TRUE(QFile::remove(Path("lib/C/1.wav")));
  QProcess dry;
  dry.setProcessEnvironment(Environment());
  dry.setWorkingDirectory(dir_.path());
  dry.start(BinDir() + "/velmo", {"--dry-run", "--skip-existing", "--mirror", "-o", "out", "lib"});
  ASSERT_TRUE(dry.waitForFinished(120000));
  EXPECT_EQ(dry.exitCode(), 0);
  EXPECT_TRUE(dry.readAllStandardOutput().contains(
      ("remove " + Path("out/C/1.mp3") + ": its source " + Path("lib/C/1.wav") + " is gone\n").toUtf8()));
  EXPECT_EQ(Tree("out"), mirror);
  ASSERT_EQ(RunVelmo({"-ex", "--skip-existing", "--mirror", "--report", "report.jsonl", "-o", "out", "lib"}, &errors), 0)
      << errors.constData();
  EXPECT_EQ(Tree("out"), without({"./C/1.mp3"}));
  EXPECT_FALSE(QFileInfo::exists(Path("out/C")));
  int removed = 0;
  for (const QJsonObject& line : ReportLines(Path("report.jsonl")))
    if (line["outcome"].toString() == "removed") {
      ++removed;
      EXPECT_EQ(line["destination"].toString(), Path("out/C/1.mp3"));
      EXPECT_EQ(line["source"].toString(), Path("lib/C/1.wav"));
    }
  EXPECT_EQ(removed, 1);

  // Both of B's sources: more than a tenth of the mirror, refused without --force.
  for (const char* name : {"lib/B/1.wav", "lib/B/2.wav"}) ASSERT_TRUE(QFile::remove(Path(name)));
  EXPECT_EQ(RunVelmo({"-ex", "--skip-existing", "--mirror", "-o", "out", "lib"}, &errors), 1);
  EXPECT_TRUE(errors.contains("none removed (--force removes them)")) << errors.constData();
  EXPECT_EQ(Tree("out"), without({"./C/1.mp3"}));
  ASSERT_EQ(RunVelmo({"-ex", "--skip-existing", "--mirror", "--force", "-o", "out", "lib"}, &errors), 0)
      << errors.constData();
  EXPECT_EQ(Tree("out"), without({"./C/1.mp3", "./B/1.mp3", "./B/2.mp3"}));  // the picture keeps its folder

  // The library's folder there but empty, as a disk not mounted leaves it: nothing goes, even forced.
  ASSERT_TRUE(QDir(dir_.path()).rename("lib", "away"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("lib"));
  EXPECT_EQ(RunVelmo({"-ex", "--mirror", "--force", "-o", "out", "lib"}, &errors), 1);
  EXPECT_TRUE(errors.contains((Path("lib") + ": the folder is empty; no MP3 removed").toUtf8())) << errors.constData();
  EXPECT_EQ(Tree("out"), without({"./C/1.mp3", "./B/1.mp3", "./B/2.mp3"}));
}

// A source renamed or moved within the library: with --mirror its MP3 goes to the new name, with a
// record of the new name, and is not encoded again; the re-run finds it as that source's own.
TEST_F(MirrorRun, MirrorMovesTheMp3OfARenamedSource) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("lib/A"));
  for (int n = 1; n <= 10; ++n) WriteWav(Path(QStringLiteral("lib/A/%1.wav").arg(n)), 8000, 1, 0.2 + 0.1 * n);
  QByteArray errors;
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "lib"}, &errors), 0) << errors.constData();
  QFile old(Path("out/A/3.mp3"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray oldBytes = old.readAll();
  old.close();
  const double oldDuration = ProbeDuration(Path("out/A/3.mp3"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("lib/B"));
  ASSERT_TRUE(QFile::rename(Path("lib/A/3.wav"), Path("lib/B/three.wav")));
  // Another source of a gone one's size, but not its content: encoded, and the gone one's MP3 removed.
  ASSERT_TRUE(QFile::remove(Path("lib/A/4.wav")));
  WriteSoundFile(Path("lib/A/new.wav"), 0x010000 | 0x0002, 8000, 1, 0.6, 0.25);

  QProcess dry;
  dry.setProcessEnvironment(Environment());
  dry.setWorkingDirectory(dir_.path());
  dry.start(BinDir() + "/velmo", {"--dry-run", "--skip-existing", "--mirror", "-o", "out", "lib"});
  ASSERT_TRUE(dry.waitForFinished(120000));
  const QString plan = QString::fromUtf8(dry.readAllStandardOutput());
  EXPECT_TRUE(plan.contains("move " + Path("out/A/3.mp3") + " -> " + Path("out/B/three.mp3") + "\n")) << plan.toStdString();
  EXPECT_TRUE(plan.contains("encode " + Path("lib/A/new.wav") + " -> " + Path("out/A/new.mp3") + "\n")) << plan.toStdString();
  EXPECT_TRUE(plan.endsWith("remove " + Path("out/A/4.mp3") + ": its source " + Path("lib/A/4.wav") + " is gone\n"))
      << plan.toStdString();
  EXPECT_TRUE(QFileInfo::exists(Path("out/A/3.mp3")));

  for (const char* summary : {"1 encoded, 9 skipped in ", "0 encoded, 10 skipped in "}) {
    SCOPED_TRACE(summary);
    ASSERT_EQ(RunVelmo({"-ex", "--skip-existing", "--mirror", "-o", "out", "lib"}, &errors), 0) << errors.constData();
    EXPECT_TRUE(errors.startsWith(summary)) << errors.constData();
    EXPECT_FALSE(QFileInfo::exists(Path("out/A/3.mp3")));
    EXPECT_FALSE(QFileInfo::exists(Path("out/A/4.mp3")));
    EXPECT_TRUE(QFileInfo::exists(Path("out/A/new.mp3")));
    EXPECT_EQ(ProbeDuration(Path("out/B/three.mp3")), oldDuration);
  }
  // The audio is the old MP3's, byte for byte, after the tag.
  QFile moved(Path("out/B/three.mp3"));
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  const QByteArray movedBytes = moved.readAll();
  const qsizetype audio = 3000;  // well past the tag, which holds the record only
  ASSERT_GT(oldBytes.size(), audio);
  EXPECT_TRUE(movedBytes.endsWith(oldBytes.mid(oldBytes.size() - audio)));
}

// Three processes at once over shards that overlap, into one tree: every source ends with exactly
// one MP3, whichever process committed it, and the re-run skips everything.
TEST_F(MirrorRun, ThreeProcessesOverOverlappingShardsWriteEachSourceOnce) {
  MakeLibrary();
  MakePair();
  WriteSoundFile(Path("lib/A/1.aiff"), kAiff16, 44100, 1, 0.5);  // one name with lib/A/1.wav
  const QStringList all = {"lib/song.wav", "lib/A/1.wav",      "lib/A/2.wav",      "lib/A/3.wav",
                           "lib/song.aiff", "lib/A/1.aiff",    "lib/B/deep/1.wav", "lib/B/deep/2.wav",
                           "lib/B/deep/3.wav"};
  // Each source in two of the three shards; the clashing pairs split across processes.
  const QList<QList<int>> shards = {{0, 1, 2, 3, 6, 7}, {4, 5, 8, 0, 1, 2}, {3, 6, 7, 8, 4, 5}};
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QList<int>& shard : shards) {
      QByteArray list;
      for (const int file : shard) list += all[file].toUtf8() + '\n';
      auto process = std::make_unique<QProcess>();
      process->setProcessEnvironment(Environment());
      process->setWorkingDirectory(dir_.path());
      process->start(BinDir() + "/velmo", {"-ex", "--skip-existing", "-o", "out", "--files-from", "-"});
      process->write(list);
      process->closeWriteChannel();
      processes.push_back(std::move(process));
    }
    for (const auto& process : processes) {
      ASSERT_TRUE(process->waitForFinished(120000));
      const QByteArray errors = process->readAllStandardError();
      EXPECT_EQ(process->exitCode(), 0) << errors.constData();
      EXPECT_TRUE(kSummary.match(QString::fromUtf8(errors)).hasMatch()) << errors.constData();  // no failure line
      if (std::string(run) == "again") {
        EXPECT_TRUE(errors.startsWith("0 encoded, 6 skipped in ")) << errors.constData();
      }
    }
    EXPECT_EQ(Tree("out/lib"), QStringList({"./A/1 (2).mp3", "./A/1.mp3", "./A/2.mp3", "./A/3.mp3", "./B/deep/1.mp3",
                                            "./B/deep/2.mp3", "./B/deep/3.mp3", "./song (2).mp3", "./song.mp3"}));
  }
  // The pairs: one MP3 each of 0.3 s and of 0.5 s, whichever got the plain name.
  for (const QString& name : {QStringLiteral("out/lib/A/1"), QStringLiteral("out/lib/song")}) {
    const double plain = ProbeDuration(Path(name + ".mp3")), numbered = ProbeDuration(Path(name + " (2).mp3"));
    EXPECT_NEAR(plain + numbered, 0.8, 0.15) << name.toStdString();
    EXPECT_NEAR(std::abs(plain - numbered), 0.2, 0.1) << name.toStdString();
  }
}

// A process killed mid-job (kill -9, a power loss) leaves its hidden temporary file; the next run
// that writes to that folder removes it, whatever MP3 it was for, and keeps the file a live writer
// holds locked.
TEST_F(MirrorRun, TheNextRunRemovesWhatAKilledProcessLeftAndKeepsALiveWritersFile) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("lib"));
  WriteWav(Path("lib/long.wav"), 44100, 2, 60.0);
  WriteWav(Path("lib/short.wav"), 44100, 1, 0.3);
  QProcess killed;
  killed.setProcessEnvironment(Environment());
  killed.setWorkingDirectory(dir_.path());
  killed.start(BinDir() + "/velmo", {"-ex", "-j", "1", "--no-split", "-o", "out", "lib/long.wav"});
  ASSERT_TRUE(killed.waitForStarted());
  const auto temporaries = [this] {
    return QDir(Path("out")).entryList({"*.part"}, QDir::Files | QDir::Hidden);
  };
  while (temporaries().isEmpty() && killed.state() == QProcess::Running) killed.waitForFinished(5);
  ASSERT_EQ(killed.state(), QProcess::Running) << "the run ended before it could be killed";
  ::kill(pid_t(killed.processId()), SIGKILL);
  ASSERT_TRUE(killed.waitForFinished(10000));
  const QStringList left = temporaries();
  ASSERT_EQ(left.size(), 1);
  AgeByAMinute(Path("out/" + left[0]));

  // A live writer: another process holds the lock on its file, which was not written to lately.
  const QString liveName = QStringLiteral(".other.mp3.abcdefghijkl.part");
  QProcess live;
  live.start("flock", {Path("out/" + liveName), "cat"});  // until its input closes
  ASSERT_TRUE(live.waitForStarted());
  while (!QFileInfo::exists(Path("out/" + liveName))) live.waitForFinished(5);
  AgeByAMinute(Path("out/" + liveName));

  QByteArray errors;
  ASSERT_EQ(RunVelmo({"-ex", "-o", "out", "lib/short.wav"}, &errors), 0) << errors.constData();
  EXPECT_EQ(temporaries(), QStringList{liveName});
  EXPECT_EQ(Tree("out"), QStringList({"./" + liveName, "./short.mp3"}));
  live.closeWriteChannel();
  EXPECT_TRUE(live.waitForFinished(10000));
}

// SIGINT and SIGTERM stop a command-line run as the window's Stop does: the summary counts the
// stopped jobs, no temporary file stays, the MP3s made before stay, and the exit code is the
// shell's for that signal.
TEST_F(MirrorRun, AnInterruptStopsTheRunLikeStopAndSaysSo) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("lib"));
  QStringList sources;
  for (int n = 0; n < 12; ++n) {
    sources << QStringLiteral("lib/%1.wav").arg(n, 2, 10, QChar(u'0'));
    WriteWav(Path(sources.back()), 44100, 2, 30.0);
  }
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    QDir(Path("out")).removeRecursively();
    QProcess velmo;
    velmo.setProcessEnvironment(Environment());
    velmo.setWorkingDirectory(dir_.path());
    velmo.start(BinDir() + "/velmo", QStringList{"-ex", "-j", "1", "--no-split", "-o", "out"} + sources);
    ASSERT_TRUE(velmo.waitForStarted());
    // The first MP3 is whole: the run is past its first job.
    while (!QFileInfo::exists(Path("out/00.mp3")) && velmo.state() == QProcess::Running) velmo.waitForFinished(5);
    ASSERT_EQ(velmo.state(), QProcess::Running) << "the run ended before it could be interrupted";
    ::kill(pid_t(velmo.processId()), c.signal);
    ASSERT_TRUE(velmo.waitForFinished(120000));
    EXPECT_EQ(velmo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmo.exitCode(), c.exitCode);
    const QString errors = QString::fromUtf8(velmo.readAllStandardError());
    const QRegularExpressionMatch summary =
        QRegularExpression(QStringLiteral(R"(^(\d+) encoded, (\d+) stopped in .*s\n$)")).match(errors);
    ASSERT_TRUE(summary.hasMatch()) << errors.toStdString();
    EXPECT_EQ(summary.captured(1).toInt() + summary.captured(2).toInt(), 12);
    EXPECT_GT(summary.captured(2).toInt(), 0);
    const QStringList left = QDir(Path("out")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), summary.captured(1).toInt()) << left.join(' ').toStdString();
    for (const QString& name : left) EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
    EXPECT_NEAR(ProbeDuration(Path("out/00.mp3")), 30.0, 0.1);
  }
}

}  // namespace
}  // namespace velmo::test
