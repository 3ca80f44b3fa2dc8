// Names of any bytes, as the file system holds them: a source whose name is not UTF-8 (Latin-1
// "café") is found by a folder scan, a --files-from list, a -0 list and the command line, encoded to
// the MP3 of the same bytes, deleted by exactly its name, shown with its other bytes as \xNN, and
// written into the report as a JSON string that gives the bytes back.
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmo::test {
namespace {

// Names that no UTF-8 reading keeps: Latin-1 "café" and its neighbour "cafè", and the name a lossy
// reading gives either of them (U+FFFD for the byte).
const QByteArray kLatin1Name = "caf\xe9";
const QByteArray kLatin1Grave = "caf\xe8";
const QByteArray kReplaced = "caf\xef\xbf\xbd";

class ByteNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = QFile::encodeName(dir_.path());  // the temporary folder's own name is ASCII
    registry_.createSettingsKey(dir_.path());
    ASSERT_EQ(::mkdir(At("home").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(At("src").constData(), 0700), 0);
  }

  // QTemporaryDir cannot remove a name that is no UTF-8: what the test made is removed by its bytes.
  void TearDown() override {
    ::nftw(
        root_.constData(), [](const char* path, const struct stat*, int, FTW*) { ::remove(path); return 0; },
        16, FTW_DEPTH | FTW_PHYS);
  }

  QByteArray At(const QByteArray& relative) const { return root_ + '/' + relative; }
  static bool Exists(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
  }
  // A second of sound at a name of any bytes: written at a plain name, then renamed.
  void MakeWav(const QByteArray& relative) {
    const QString plain = dir_.filePath("plain.wav");
    WriteWav(plain, 44100, 2, 1.0);
    ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), At(relative).constData()), 0) << relative.constData();
  }
  void Write(const QByteArray& relative, const QByteArray& bytes) {
    const int fd = ::open(At(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
  }
  QByteArray Read(const QByteArray& relative) const {
    QByteArray bytes;
    const int fd = ::open(At(relative).constData(), O_RDONLY);
    char block[65536];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, got);
    if (fd >= 0) ::close(fd);
    return bytes;
  }
  // The MP3 at a name of any bytes is a second of sound: ffprobe reads it through a plain name.
  void ExpectSecondOfSound(const QByteArray& mp3) {
    ASSERT_TRUE(Exists(mp3)) << mp3.constData();
    ASSERT_TRUE(LinkPlainName(mp3));
    EXPECT_NEAR(ProbeDuration(QString::fromLatin1(At("probe.mp3"))), 1.0, 0.1) << mp3.constData();
  }
  bool LinkPlainName(const QByteArray& mp3) {
    ::unlink(At("probe.mp3").constData());
    return ::link(mp3.constData(), At("probe.mp3").constData()) == 0;
  }

  // Runs the built program with these arguments, byte for byte as a shell passes them, in the test's
  // folder with no display and these variables added; its standard output and error together in *output.
  int RunVelmo(const std::vector<QByteArray>& arguments, QByteArray* output, const std::vector<QByteArray>& variables = {}) {
    const QByteArray program = QFile::encodeName(BinDir() + "/velmo");
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
      const QByteArray variable(*entry);
      const QByteArray name = variable.left(variable.indexOf('='));
      if (name == "HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
          name.startsWith("VELMO_AUTOENCODE"))
        continue;
      environment.push_back(variable);
    }
    environment.push_back("HOME=" + At("home"));
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> argv{const_cast<char*>(program.constData())}, envp;
    for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    for (const QByteArray& variable : environment) envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);
    const QByteArray outputPath = At("output.txt");
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(root_.constData()) != 0)
        ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    *output = Read("output.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The names a lossy reading would take for this one stay untouched by its run.
  void MakeLookalikes(const QByteArray& folder) {
    MakeWav(folder + kLatin1Grave + ".wav");
    MakeWav(folder + kReplaced + ".wav");
  }
  void ExpectLookalikesUntouched(const QByteArray& folder) {
    EXPECT_TRUE(Exists(At(folder + kLatin1Grave + ".wav")));
    EXPECT_TRUE(Exists(At(folder + kReplaced + ".wav")));
    EXPECT_FALSE(Exists(At(folder + kLatin1Grave + ".mp3")));
    EXPECT_FALSE(Exists(At(folder + kReplaced + ".mp3")));
  }

  QTemporaryDir dir_;
  QByteArray root_;
  ScopedRegistry registry_;
};

// A scan finds the name in a folder of such a name too, and the tree is kept below -o under the
// same bytes; the source deleted is that file, and the report gives its bytes back.
TEST_F(ByteNames, AScanFindsANameOfAnyBytesAndKeepsItsTreeBelowTheOutput) {
  ASSERT_EQ(::mkdir(At("src/" + kLatin1Name).constData(), 0700), 0);
  MakeWav("src/" + kLatin1Name + "/" + kLatin1Name + ".wav");
  QByteArray output;
  ASSERT_EQ(RunVelmo({"-e", "-x", "--delete-source", "-o", At("out"), "--report", At("report.jsonl"), At("src")},
                     &output),
            0)
      << output.constData();
  ExpectSecondOfSound(At("out/" + kLatin1Name + "/" + kLatin1Name + ".mp3"));
  EXPECT_FALSE(Exists(At("src/" + kLatin1Name + "/" + kLatin1Name + ".wav")));
  // Each byte that is no UTF-8 is the JSON escape of its surrogate (U+DC00 + byte): reversible,
  // and never the same as any text.
  const QByteArray report = Read("report.jsonl");
  EXPECT_TRUE(report.contains("\"source\":\"" + At("src/caf\\udce9/caf\\udce9.wav") + "\"")) << report.constData();
  EXPECT_TRUE(report.contains("\"destination\":\"" + At("out/caf\\udce9/caf\\udce9.mp3") + "\"")) << report.constData();
}

// Below a folder of any bytes, its companion files and its cover go with the MP3s, and --mirror
// later removes the MP3 of the source that is gone, by its bytes, and only that one.
TEST_F(ByteNames, CompanionFilesTheCoverAndTheMirrorTakeAFolderOfAnyBytes) {
  const QByteArray folder = "src/" + kLatin1Name + "/";
  ASSERT_EQ(::mkdir(At(folder).constData(), 0700), 0);
  MakeWav(folder + "one.wav");
  MakeWav(folder + kLatin1Name + ".wav");
  Write(folder + "notes " + kLatin1Name + ".txt", "liner notes");
  const QString picture = dir_.filePath("cover.jpg");
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", picture}), 0);
  ASSERT_EQ(::rename(QFile::encodeName(picture).constData(), At(folder + "cover.jpg").constData()), 0);
  const QByteArray cover = Read(folder + "cover.jpg");
  ASSERT_FALSE(cover.isEmpty());
  QByteArray output;
  ASSERT_EQ(RunVelmo({"-e", "-x", "--copy-files", "*.txt", "-o", At("out"), At("src")}, &output), 0) << output.constData();
  const QByteArray out = "out/" + kLatin1Name + "/";
  EXPECT_EQ(Read(out + "notes " + kLatin1Name + ".txt"), "liner notes");
  EXPECT_TRUE(Read(out + "one.mp3").contains(cover));
  ExpectSecondOfSound(At(out + kLatin1Name + ".mp3"));

  ASSERT_EQ(::unlink(At(folder + kLatin1Name + ".wav").constData()), 0);
  ASSERT_EQ(RunVelmo({"-e", "-x", "--mirror", "--force", "-o", At("out"), At("src")}, &output), 0) << output.constData();
  EXPECT_FALSE(Exists(At(out + kLatin1Name + ".mp3"))) << output.constData();
  ExpectSecondOfSound(At(out + "one.mp3"));
}

struct ListCase {
  const char* name;
  std::vector<QByteArray> options;
  char separator;
  friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

class ByteNamesInLists : public ByteNames, public ::testing::WithParamInterface<ListCase> {};

// A list names the file by its bytes; its MP3 goes beside it, and Delete source removes exactly it,
// never a file that a lossy reading of its name would have named.
TEST_P(ByteNamesInLists, AListedNameOfAnyBytesIsEncodedBesideItAndDeletedAlone) {
  const ListCase& c = GetParam();
  MakeWav("src/" + kLatin1Name + ".wav");
  MakeLookalikes("src/");
  Write("list", At("src/" + kLatin1Name + ".wav") + c.separator);
  std::vector<QByteArray> arguments{"-e", "-x", "--delete-source"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {"--files-from", At("list")});
  QByteArray output;
  ASSERT_EQ(RunVelmo(arguments, &output), 0) << output.constData();
  ExpectSecondOfSound(At("src/" + kLatin1Name + ".mp3"));
  EXPECT_FALSE(Exists(At("src/" + kLatin1Name + ".wav")));
  ExpectLookalikesUntouched("src/");
}

INSTANTIATE_TEST_SUITE_P(Lists, ByteNamesInLists,
                         ::testing::Values(ListCase{"lines", {}, '\n'}, ListCase{"nul_separated", {"-0"}, '\0'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReaderCase {
  const char* name;
  const char* extension;
  QStringList codec;  // ffmpeg's options for the file
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

class ByteNamesInReaders : public ByteNames, public ::testing::WithParamInterface<ReaderCase> {};

// Each reader opens the file by its bytes, libsndfile's and FFmpeg's, and the tags are read from it.
TEST_P(ByteNamesInReaders, EachReaderOpensANameOfAnyBytesAndItsTagsComeAlong) {
  const ReaderCase& c = GetParam();
  const QString plain = dir_.filePath("plain.wav");
  const QString converted = dir_.filePath(QStringLiteral("plain.") + c.extension);
  WriteWav(plain, 44100, 2, 1.0);
  ASSERT_EQ(RunProgram("ffmpeg", QStringList{"-v", "error", "-y", "-i", plain} + c.codec +
                                     QStringList{"-metadata", "title=Title Of Bytes", converted}),
            0);
  const QByteArray source = "src/" + kLatin1Name + "." + c.extension;
  ASSERT_EQ(::rename(QFile::encodeName(converted).constData(), At(source).constData()), 0);
  Write("list", At(source) + '\n');
  QByteArray output;
  ASSERT_EQ(RunVelmo({"-e", "-x", "--files-from", At("list")}, &output), 0) << output.constData();
  ExpectSecondOfSound(At("src/" + kLatin1Name + ".mp3"));
  QByteArray title;
  ASSERT_TRUE(LinkPlainName(At("src/" + kLatin1Name + ".mp3")));
  RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1:nk=1",
                         QString::fromLatin1(At("probe.mp3"))},
             &title);
  EXPECT_EQ(title.trimmed(), "Title Of Bytes");
}

INSTANTIATE_TEST_SUITE_P(Readers, ByteNamesInReaders,
                         ::testing::Values(ReaderCase{"flac_by_libsndfile", "flac", {"-c:a", "flac"}},
                                           ReaderCase{"alac_by_ffmpeg", "m4a", {"-c:a", "alac"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Named on the command line, whole or relative to the working folder, the name's bytes reach the
// run as the shell gave them.
TEST_F(ByteNames, ANameOfAnyBytesOnTheCommandLineIsEncodedBelowTheOutput) {
  MakeWav("src/" + kLatin1Name + ".wav");
  MakeWav(kLatin1Name + ".wav");
  MakeLookalikes("src/");
  QByteArray output;
  ASSERT_EQ(RunVelmo({"-e", "-x", "-o", At("out"), At("src/" + kLatin1Name + ".wav")}, &output), 0) << output.constData();
  ExpectSecondOfSound(At("out/" + kLatin1Name + ".mp3"));
  EXPECT_FALSE(Exists(At("out/" + kLatin1Grave + ".mp3")));
  ASSERT_EQ(RunVelmo({"-e", "-x", kLatin1Name + ".wav"}, &output), 0) << output.constData();
  ExpectSecondOfSound(At(kLatin1Name + ".mp3"));
}

// The unattended start's list (the window's start, offscreen) takes the name's bytes too, beside a
// plain name.
TEST_F(ByteNames, TheUnattendedListTakesANameOfAnyBytes) {
  MakeWav("src/" + kLatin1Name + ".wav");
  MakeWav("src/plain.wav");
  QByteArray output;
  ASSERT_EQ(RunVelmo({}, &output,
                     {"VELMO_AUTOENCODE_EXIT=1", "QT_QPA_PLATFORM=offscreen",
                      "VELMO_AUTOENCODE_FILES=" + At("src/" + kLatin1Name + ".wav") + "\n" + At("src/plain.wav")}),
            0)
      << output.constData();
  ExpectSecondOfSound(At("src/" + kLatin1Name + ".mp3"));
  ExpectSecondOfSound(At("src/plain.mp3"));
}

// Where a name is shown (standard error, the log, a dry run), its other bytes read \xNN; the
// report's reason gives the bytes back as its source does.
TEST_F(ByteNames, AShownNameWritesItsOtherBytesAsHexEscapes) {
  Write("src/bad" + kLatin1Name + ".wav", "RIFF but nothing of a sound file");
  QByteArray output;
  EXPECT_EQ(RunVelmo({"-e", "-x", "--report", At("report.jsonl"), At("src/bad" + kLatin1Name + ".wav")}, &output), 1);
  const QByteArray shown = At("src/badcaf\\xE9.wav: ");
  EXPECT_TRUE(output.contains("velmo: " + shown)) << output.constData();
  EXPECT_TRUE(Read("velmo.log").contains(shown)) << Read("velmo.log").constData();
  EXPECT_TRUE(Read("report.jsonl").contains("\"reason\":\"" + At("src/badcaf\\udce9.wav: "))) << Read("report.jsonl").constData();

  MakeWav("src/" + kLatin1Name + ".wav");
  ASSERT_EQ(RunVelmo({"-e", "-x", "--dry-run", At("src/" + kLatin1Name + ".wav")}, &output), 0) << output.constData();
  EXPECT_TRUE(output.contains(At("src/caf\\xE9.wav"))) << output.constData();
  EXPECT_FALSE(output.contains('\xe9')) << output.constData();
}

// A name may hold the very text "\\xE9" that another's byte is shown as: two such sources that fail
// alike are two failures, and each gets its line.
TEST_F(ByteNames, TwoFailuresWhoseNamesShowAlikeAreEachReported) {
  Write("src/bad" + kLatin1Name + ".wav", "RIFF but nothing of a sound file");
  Write("src/badcaf\\xE9.wav", "RIFF but nothing of a sound file");
  QByteArray output;
  EXPECT_EQ(RunVelmo({"-e", "-x", At("src/bad" + kLatin1Name + ".wav"), At("src/badcaf\\xE9.wav")}, &output), 1);
  EXPECT_EQ(output.count("velmo: " + At("src/badcaf\\xE9.wav: ")), 2) << output.constData();
}

// A line feed in a name is shown as its escape: a failure of "x<LF>y.wav" is not told as that of
// "x y.wav", and neither is left out for the other.
TEST_F(ByteNames, AControlCharacterInANameIsShownEscaped) {
  Write("src/x\ny.wav", "RIFF but nothing of a sound file");
  Write("src/x y.wav", "RIFF but nothing of a sound file");
  QByteArray output;
  EXPECT_EQ(RunVelmo({"-e", "-x", At("src/x\ny.wav"), At("src/x y.wav")}, &output), 1);
  EXPECT_EQ(output.count("velmo: " + At("src/x\\x0Ay.wav: ")), 1) << output.constData();
  EXPECT_EQ(output.count("velmo: " + At("src/x y.wav: ")), 1) << output.constData();
}

}  // namespace
}  // namespace velmo::test
