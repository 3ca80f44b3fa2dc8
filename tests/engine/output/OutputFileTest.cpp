// MP3 output through a hidden temporary file: what is at the destination before, during and after.
#include "velmo/engine/OutputFile.h"

#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"
#include "velmo/engine/PathParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Gives each test a fresh folder and helpers to fill it and look into it. Listing the whole folder
// is how the tests prove that no temporary file stays behind.
class Output : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // An ASSERT in a helper leaves only the helper: the test is marked as failed but runs on.
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // The marker keeps a missing file distinct from an empty one.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  // Writes straight to the descriptor without a buffer, so the bytes can be read back through the
  // temporary path before the commit.
  static void WriteTo(const OutputFile& output, const QByteArray& bytes) {
    ASSERT_EQ(::write(output.fd(), bytes.constData(), size_t(bytes.size())), bytes.size());
  }
  // Everything in the folder, hidden files too.
  QStringList Entries() const {
    // Hidden is needed because temporary names start with a dot, System because a FIFO is not
    // listed without it. Sorting by name makes the list comparable.
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
  }
  // Returns null after recording the reason when creation fails, so a test that may go on should
  // assert the pointer first.
  std::unique_ptr<OutputFile> Create(const QString& name) {
    auto output = OutputFile::Create(Path(name));
    EXPECT_TRUE(output) << output.reason().toStdString();
    return output ? std::move(*output) : nullptr;
  }
  static void Commit(OutputFile& output) {
    const Result<> committed = output.Commit();
    ASSERT_TRUE(committed) << committed.reason().toStdString();
  }

  QTemporaryDir dir_;
};

TEST_F(Output, TheDestinationChangesOnlyWhenTheFileIsCommitted) {
  Write(Path("a.mp3"), "earlier run");
  auto output = Create("a.mp3");
  ASSERT_TRUE(output);
  WriteTo(*output, "new MP3 bytes");
  // While the job runs the earlier file is whole and the new one is hidden beside it.
  EXPECT_EQ(Read(Path("a.mp3")), "earlier run");
  const QString temporary = QFileInfo(output->temporaryPath()).fileName();
  EXPECT_TRUE(temporary.startsWith(".a.mp3.") && temporary.endsWith(".part")) << temporary.toStdString();
  // Being in the same folder keeps the final rename within one file system.
  EXPECT_EQ(QFileInfo(output->temporaryPath()).absolutePath(), dir_.path());
  EXPECT_EQ(Read(output->temporaryPath()), "new MP3 bytes");

  Commit(*output);
  // The descriptor is given up by the commit, so nothing can be written to the file afterwards.
  EXPECT_EQ(output->fd(), -1);
  EXPECT_EQ(Read(Path("a.mp3")), "new MP3 bytes");
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
}

// Another writer's file that came to the name after this one was created: the rule decides whether
// it goes or this file takes the next name, and the held file is never replaced unasked.
TEST_F(Output, ACommitWithAClashRuleReplacesOnlyWhatTheRuleLetsGo) {
  struct Case {
    const char* what;
    QStringList held;  // files at the names when the commit comes
    QString replaceable;  // the one name the rule lets go
    QString ends;         // where the new file ends
  };
  const Case cases[] = {
      {"a free name", {}, {}, "a.mp3"},
      {"held by the same source", {"a.mp3"}, "a.mp3", "a.mp3"},
      {"held by another", {"a.mp3"}, {}, "a (2).mp3"},
      {"the next held too", {"a.mp3", "a (2).mp3"}, {}, "a (3).mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& entry : Entries()) QFile::remove(Path(entry));
    auto output = Create("a.mp3");
    ASSERT_TRUE(output);
    WriteTo(*output, "new");
    for (const QString& held : c.held) Write(Path(held), "other writer's");
    int number = 1;
    OutputFile::ClashRule rule;
    rule.mayReplace = [&](const QString& held) { return held == Path(c.replaceable); };
    rule.nextName = [&](const QString&) { return Path(QStringLiteral("a (%1).mp3").arg(++number)); };
    ASSERT_TRUE(output->Commit(&rule));
    EXPECT_EQ(output->destination(), Path(c.ends));
    EXPECT_EQ(Read(Path(c.ends)), "new");
    for (const QString& held : c.held) {
      if (held == c.replaceable) continue;
      EXPECT_EQ(Read(Path(held)), "other writer's") << held.toStdString();
    }
    EXPECT_EQ(Entries().size(), std::max<qsizetype>(1, c.held.size() + (c.replaceable.isEmpty() ? 1 : 0)));
  }
}

TEST_F(Output, AFileNotCommittedLeavesTheDestinationAsItWas) {
  Write(Path("a.mp3"), "earlier run");
  {
    // Two ways to abandon a file: an explicit Discard, and plain destruction at the end of this
    // block. The discarded object is destroyed here as well, so its destructor must cope with a
    // file already gone.
    auto discarded = Create("a.mp3");
    WriteTo(*discarded, "half");
    discarded->Discard();
    auto dropped = Create("a.mp3");
    WriteTo(*dropped, "half");
  }
  EXPECT_EQ(Read(Path("a.mp3")), "earlier run");
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
  auto fresh = Create("b.mp3");
  fresh.reset();
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});  // no empty b.mp3 either
}

TEST_F(Output, ALinkAtTheDestinationIsReplacedAndItsTargetIsUntouched) {
  Write(Path("target.mp3"), "the linked file");
  // The link's target is relative, so it resolves inside the test folder. Writing through the link
  // would change target.mp3; a rename replaces the link itself.
  ASSERT_EQ(::symlink("target.mp3", QFile::encodeName(Path("a.mp3")).constData()), 0);
  auto output = Create("a.mp3");
  WriteTo(*output, "new");
  Commit(*output);
  EXPECT_FALSE(QFileInfo(Path("a.mp3")).isSymLink());
  EXPECT_EQ(Read(Path("a.mp3")), "new");
  EXPECT_EQ(Read(Path("target.mp3")), "the linked file");
}

// The MP3 gets its source's read and write bits (the owner's always), less the umask.
TEST_F(Output, TheFileIsNoMoreReadableThanItsSource) {
  // The umask belongs to the whole process, so it is fixed for predictable results and put back
  // after the loop.
  const mode_t umask = ::umask(022);
  const struct {
    unsigned source;
    unsigned mp3;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0644}, {0400, 0600}, {0755, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source);
    // The mode is passed with its file type bits, as stat reports it; they must not disturb the
    // permissions.
    auto output = OutputFile::Create(Path("a.mp3"), S_IFREG | c.source);
    ASSERT_TRUE(output) << output.reason().toStdString();
    Commit(**output);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("a.mp3")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mp3);
  }
  ::umask(umask);
}

// A rename that fails (a folder took the destination's name meanwhile) leaves no hidden file.
TEST_F(Output, AFailedRenameLeavesNoTemporaryFile) {
  // The order matters: a folder already at the destination would make Create refuse, so it is put
  // there only once the temporary file exists.
  auto output = Create("a.mp3");
  ASSERT_TRUE(output);
  WriteTo(*output, "new MP3 bytes");
  ASSERT_TRUE(QDir(dir_.path()).mkpath("a.mp3/inside"));
  const Result<> committed = output->Commit();
  EXPECT_FALSE(committed);
  const QString failure = committed.reason();
  // Only the start is compared, as the system's own error text follows the colon.
  EXPECT_TRUE(failure.startsWith("Cannot replace " + Path("a.mp3") + ": ")) << failure.toStdString();
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
  EXPECT_TRUE(QFileInfo(Path("a.mp3")).isDir());
}

// One kind of destination to refuse: make puts it at the given path, and reason is the text
// expected in the parentheses of the message.
struct Refused {
  const char* name;
  void (*make)(const QByteArray& path);
  const char* reason;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class OutputRefuses : public Output, public ::testing::WithParamInterface<Refused> {};

// Opening a FIFO for writing would wait for a reader for good; it is looked at, never opened.
TEST_P(OutputRefuses, ADestinationThatIsNoFile) {
  const QString destination = Path("a.mp3");
  GetParam().make(QFile::encodeName(destination));
  const auto output = OutputFile::Create(destination);
  EXPECT_FALSE(output);
  EXPECT_EQ(output.reason(), destination + ": not a regular file (" + GetParam().reason + ")");
  // The refused entry is still there, with no temporary file beside it.
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputRefuses,
    ::testing::Values(Refused{"Fifo", [](const QByteArray& p) { ASSERT_EQ(::mkfifo(p.constData(), 0644), 0); }, "a FIFO"},
                      Refused{"Folder", [](const QByteArray& p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); }, "a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Output, AMissingFolderIsCreatedOneLevelDeep) {
  // Takes the path of the file, not of the folder, and creates the file's parent.
  const Result<> made = EnsureDestinationFolder(Path("new/a.mp3"));
  ASSERT_TRUE(made) << made.reason().toStdString();
  auto output = Create("new/a.mp3");
  ASSERT_TRUE(output);
  Commit(*output);
  EXPECT_TRUE(QFileInfo(Path("new/a.mp3")).isFile());

  // Two levels are missing here, "no" and "such", and only the last may be created, so this fails.
  const Result<> deep = EnsureDestinationFolder(Path("no/such/a.mp3"));
  EXPECT_FALSE(deep);
  EXPECT_TRUE(deep.reason().startsWith("Cannot create folder " + Path("no/such") + ": ")) << deep.reason().toStdString();
  // A failed Create carries the reason and leaves nothing behind.
  const auto refused = OutputFile::Create(Path("no/such/a.mp3"));
  EXPECT_FALSE(refused) << "the file is made in a folder that is there";
  EXPECT_EQ(refused.reason(), "Cannot create a file in " + Path("no/such") + ": No such file or directory");
  // Not even the upper folder "no" was made on the way to the failure.
  EXPECT_EQ(Entries(), QStringList{"new"});
}

// The first output to a folder clears every file of Velmo's naming that a dead writer left there,
// whatever destination it was for; what another program named alike, or a live writer's, stays.
TEST_F(Output, FilesLeftByDeadWritersGoAndThoseOfLiveOnesStay) {
  const struct {
    const char* name;
    bool aged;
    bool stays;
  } files[] = {
      {".a.mp3.left12345678.part", true, false},
      {".b.mp3.left12345678.part", true, false},  // another destination's, in this folder
      {".a long name.mp3.0123456789ab.part", true, false},
      {".a.mp3.fresh1234567.part", false, true},  // a writer that has not taken its lock yet
      {".a.mp3.notes", true, true},
      {".a.mp3.short.part", true, true},
      {".a.mp3.LEFT12345678.part", true, true},
      {"a.mp3.left12345678.part", true, true},
      {"..left12345678.part", true, true},
  };
  for (const auto& file : files) {
    Write(Path(file.name), "left");
    if (file.aged) AgeByAMinute(Path(file.name));
  }
  auto live = Create("a.mp3");
  for (const auto& file : files) EXPECT_EQ(QFileInfo::exists(Path(file.name)), file.stays) << file.name;
  // A later output there looks at the files of its own name: another writer's, still writing, stays.
  Write(Path(".b.mp3.later1234567.part"), "left later");
  AgeByAMinute(Path(".b.mp3.later1234567.part"));
  auto second = Create("a.mp3");
  EXPECT_TRUE(QFileInfo::exists(live->temporaryPath()));
  EXPECT_TRUE(QFileInfo::exists(Path(".b.mp3.later1234567.part")));
  auto third = Create("b.mp3");
  EXPECT_FALSE(QFileInfo::exists(Path(".b.mp3.later1234567.part")));
  Commit(*live);
  Commit(*second);
  Commit(*third);
}

// Any name the file system takes can be written: the temporary name is shortened to fit, stays
// unique, and a left one of a long name is still found by the next writer's clean-up.
TEST_F(Output, TheLongestNamesAreWrittenAndTheirLeftFilesFound) {
  const struct {
    const char* what;
    QString name;
  } cases[] = {
      {"ASCII, 255 bytes", QString(251, u'a') + ".mp3"},
      {"two-byte letters, 254 bytes", QString(125, QChar(0xe9)) + ".mp3"},
      {"four-byte characters, 255 bytes", QString::fromUtf8("\xf0\x9f\x98\x80").repeated(62) + "abc.mp3"},
      {"a short name", "x.mp3"},
  };
  for (const auto& c : cases) {
    ASSERT_LE(c.name.toUtf8().size(), 255) << c.what;
    const QString left = TemporaryNamePrefix(c.name) + "deadwriter12" + kTemporarySuffix;
    EXPECT_LE(left.toUtf8().size(), 255) << c.what;
    Write(Path(left), "killed mid-job");
    AgeByAMinute(Path(left));
    auto first = Create(c.name);
    auto second = Create(c.name);
    ASSERT_TRUE(first && second) << c.what;
    EXPECT_NE(first->temporaryPath(), second->temporaryPath()) << c.what;
    EXPECT_FALSE(QFileInfo::exists(Path(left))) << c.what << ": the left file is found";
    const QString temporaryName = QFileInfo(first->temporaryPath()).fileName();
    EXPECT_TRUE(temporaryName.startsWith(TemporaryNamePrefix(c.name))) << c.what;
    EXPECT_LE(temporaryName.toUtf8().size(), 255) << c.what;
    WriteTo(*first, "mp3");
    Commit(*first);
    second->Discard();
    EXPECT_EQ(Read(Path(c.name)), "mp3") << c.what;
  }
}

// A writer in another process: holds the lock on the file from its open until the test lets it go.
class LockHolder {
 public:
  explicit LockHolder(const QString& path) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    const QByteArray native = QFile::encodeName(path);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(native.constData(), O_RDWR);
      const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &locked, 1) != 1) ::_exit(1);
      char go;
      (void)!::read(release[0], &go, 1);  // returns at the parent's close or exit
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char locked = 'n';
    locked_ = pid_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// Age alone does not make a file left: a writer that has not written for a while (a slow source, a
// prompt waiting for its answer) still holds its lock, and its file stays; only a file whose lock
// nobody holds goes.
TEST_F(Output, AnOldFileWhoseLockALiveWriterHoldsStays) {
  auto slow = Create("a.mp3");  // a writer of this process that has not written lately
  ASSERT_TRUE(slow);
  AgeByAMinute(slow->temporaryPath());
  Write(Path(".a.mp3.otherprocess.part"), "another process is writing it");
  AgeByAMinute(Path(".a.mp3.otherprocess.part"));
  LockHolder otherProcess(Path(".a.mp3.otherprocess.part"));
  ASSERT_TRUE(otherProcess.locked());
  Write(Path(".a.mp3.nobodys12345.part"), "its writer died");
  AgeByAMinute(Path(".a.mp3.nobodys12345.part"));

  auto next = Create("a.mp3");
  ASSERT_TRUE(next);
  EXPECT_TRUE(QFileInfo::exists(slow->temporaryPath())) << "a writer of this process";
  EXPECT_EQ(Read(Path(".a.mp3.otherprocess.part")), "another process is writing it");
  EXPECT_FALSE(QFileInfo::exists(Path(".a.mp3.nobodys12345.part")));
  Commit(*slow);
  Commit(*next);
}

// Root writes below a destination another user may change. Whatever that user swaps in before the
// file is made, or while it is written, the file is made, written (its VBR tag too, by name) and
// renamed only in the folder that was reached from the root without a link: nothing outside the
// root is written.
TEST_F(Output, ALinkSwappedInBelowTheRootIsNeverWrittenThrough) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root and setpriv";
  struct Case {
    const char* what;
    bool afterCreate;  // swapped in once the file is made, while it is written
    const char* swap;  // run by the other user in out/; %1: root's folder, %2: the temporary's name
    const char* refused;  // the reason Create gives, or empty
    const char* landsAt;  // where the MP3 is once committed
  };
  const Case cases[] = {
      {"folder swapped before", false, "mv album held && ln -s %1 album",
       "out/album/one.mp3: the folder album on its way is a symbolic link", ""},
      {"folder swapped while written", true, "mv album held && ln -s %1 album", "", "out/held/one.mp3"},
      {"folder swapped for one whose temporary's name is a link", true,
       "mv album held && mkdir trap && ln -s %1/precious.mp3 trap/%2 && ln -s trap album", "", "out/held/one.mp3"},
      {"link planted at the MP3's name", false, "ln -s %1/precious.mp3 album/one.mp3", "", "out/album/one.mp3"},
  };
  for (const Case& c : cases) {
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString victim = tree.filePath("victim");
    const QString out = tree.filePath("out");
    ASSERT_TRUE(QDir().mkpath(victim));
    Write(victim + "/precious.mp3", "root's own file");
    ASSERT_TRUE(GiveFolderToOtherUser(out));
    ASSERT_TRUE(GiveFolderToOtherUser(out + "/album"));
    const auto swap = [&](const QString& temporaryName) {
      const QString command = QStringLiteral("cd %1 && %2").arg(out, QString::fromUtf8(c.swap).replace("%1", victim).replace("%2", temporaryName));
      ASSERT_TRUE(RunAsOtherUser("/bin/sh", {"-c", command})) << c.what;
    };
    if (!c.afterCreate) swap({});
    Result<std::unique_ptr<OutputFile>> created = OutputFile::Create(out + "/album/one.mp3", 0644, out);
    if (*c.refused) {
      ASSERT_FALSE(created) << c.what;
      EXPECT_EQ(created.reason(), tree.filePath(c.refused)) << c.what;
    } else {
      ASSERT_TRUE(created) << c.what << ": " << created.reason().toStdString();
      OutputFile& output = **created;
      if (c.afterCreate) swap(FileNameOf(output.temporaryPath()));
      WriteTo(output, "new MP3 bytes");
      // What the VBR tag step does: open the file being written by name and write into it.
      const int again = ::open(QFile::encodeName(output.openFilePath()).constData(), O_RDWR | O_CLOEXEC);
      EXPECT_GE(again, 0) << c.what;
      if (again >= 0) {
        EXPECT_EQ(::pwrite(again, "NEW", 3, 0), 3) << c.what;
        ::close(again);
      }
      const Result<> committed = output.Commit();
      ASSERT_TRUE(committed) << c.what << ": " << committed.reason().toStdString();
      EXPECT_EQ(Read(tree.filePath(c.landsAt)), "NEW MP3 bytes") << c.what;
    }
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"precious.mp3"}))
        << c.what;
    EXPECT_EQ(Read(victim + "/precious.mp3"), "root's own file") << c.what;
  }
}

}  // namespace
}  // namespace velmo::test
