// MP3 output through a hidden temporary file: what is at the destination before, during and after.
#include "velmo/engine/OutputFile.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {
namespace {

class Output : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  static void WriteTo(const OutputFile& output, const QByteArray& bytes) {
    ASSERT_EQ(::write(output.fd(), bytes.constData(), size_t(bytes.size())), bytes.size());
  }
  // Everything in the folder, hidden files too.
  QStringList Entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
  }
  std::unique_ptr<OutputFile> Create(const QString& name) {
    QString failure;
    auto output = OutputFile::Create(Path(name), &failure);
    EXPECT_TRUE(output) << failure.toStdString();
    return output;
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
  EXPECT_EQ(QFileInfo(output->temporaryPath()).absolutePath(), dir_.path());
  EXPECT_EQ(Read(output->temporaryPath()), "new MP3 bytes");

  QString failure;
  ASSERT_TRUE(output->Commit(&failure)) << failure.toStdString();
  EXPECT_EQ(output->fd(), -1);
  EXPECT_EQ(Read(Path("a.mp3")), "new MP3 bytes");
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
}

TEST_F(Output, AFileNotCommittedLeavesTheDestinationAsItWas) {
  Write(Path("a.mp3"), "earlier run");
  {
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
  ASSERT_EQ(::symlink("target.mp3", QFile::encodeName(Path("a.mp3")).constData()), 0);
  auto output = Create("a.mp3");
  WriteTo(*output, "new");
  QString failure;
  ASSERT_TRUE(output->Commit(&failure)) << failure.toStdString();
  EXPECT_FALSE(QFileInfo(Path("a.mp3")).isSymLink());
  EXPECT_EQ(Read(Path("a.mp3")), "new");
  EXPECT_EQ(Read(Path("target.mp3")), "the linked file");
}

// The MP3 gets its source's read and write bits (the owner's always), less the umask.
TEST_F(Output, TheFileIsNoMoreReadableThanItsSource) {
  const mode_t umask = ::umask(022);
  const struct {
    unsigned source;
    unsigned mp3;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0644}, {0400, 0600}, {0755, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source);
    QString failure;
    auto output = OutputFile::Create(Path("a.mp3"), &failure, S_IFREG | c.source);
    ASSERT_TRUE(output) << failure.toStdString();
    ASSERT_TRUE(output->Commit(&failure)) << failure.toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("a.mp3")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mp3);
  }
  ::umask(umask);
}

// A rename that fails (a folder took the destination's name meanwhile) leaves no hidden file.
TEST_F(Output, AFailedRenameLeavesNoTemporaryFile) {
  auto output = Create("a.mp3");
  ASSERT_TRUE(output);
  WriteTo(*output, "new MP3 bytes");
  ASSERT_TRUE(QDir(dir_.path()).mkpath("a.mp3/inside"));
  QString failure;
  EXPECT_FALSE(output->Commit(&failure));
  EXPECT_TRUE(failure.startsWith("Cannot replace " + Path("a.mp3") + ": ")) << failure.toStdString();
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
  EXPECT_TRUE(QFileInfo(Path("a.mp3")).isDir());
}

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
  QString failure;
  EXPECT_FALSE(OutputFile::Create(destination, &failure));
  EXPECT_EQ(failure, destination + ": not a regular file (" + GetParam().reason + ")");
  EXPECT_EQ(Entries(), QStringList{"a.mp3"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputRefuses,
    ::testing::Values(Refused{"Fifo", [](const QByteArray& p) { ASSERT_EQ(::mkfifo(p.constData(), 0644), 0); }, "a FIFO"},
                      Refused{"Folder", [](const QByteArray& p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); }, "a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Output, AMissingFolderIsCreatedOneLevelDeep) {
  QString failure;
  ASSERT_TRUE(EnsureDestinationFolder(Path("new/a.mp3"), &failure)) << failure.toStdString();
  auto output = Create("new/a.mp3");
  ASSERT_TRUE(output);
  ASSERT_TRUE(output->Commit(&failure)) << failure.toStdString();
  EXPECT_TRUE(QFileInfo(Path("new/a.mp3")).isFile());

  EXPECT_FALSE(EnsureDestinationFolder(Path("no/such/a.mp3"), &failure));
  EXPECT_TRUE(failure.startsWith("Cannot create folder " + Path("no/such") + ": ")) << failure.toStdString();
  EXPECT_FALSE(OutputFile::Create(Path("no/such/a.mp3"), &failure)) << "the file is made in a folder that is there";
}

TEST_F(Output, FilesLeftByDeadWritersGoAndThoseOfLiveOnesStay) {
  Write(Path(".a.mp3.left12345678.part"), "killed mid-job");
  Write(Path(".a.mp3.fresh1234567.part"), "a writer that has not taken its lock yet");
  Write(Path(".b.mp3.left12345678.part"), "another destination's");
  Write(Path(".a.mp3.notes"), "not ours");
  for (const char* name : {".a.mp3.left12345678.part", ".b.mp3.left12345678.part"}) AgeByAMinute(Path(name));
  auto live = Create("a.mp3");  // removes the left one
  EXPECT_FALSE(QFileInfo::exists(Path(".a.mp3.left12345678.part")));
  EXPECT_TRUE(QFileInfo::exists(Path(".a.mp3.fresh1234567.part"))) << "written to just now: maybe alive";
  auto second = Create("a.mp3");  // a second writer of the same destination, still writing
  EXPECT_TRUE(QFileInfo::exists(live->temporaryPath()));
  EXPECT_TRUE(QFileInfo::exists(Path(".b.mp3.left12345678.part")));
  EXPECT_TRUE(QFileInfo::exists(Path(".a.mp3.notes")));
  QString failure;
  EXPECT_TRUE(live->Commit(&failure)) << failure.toStdString();
  EXPECT_TRUE(second->Commit(&failure)) << failure.toStdString();
}

}  // namespace
}  // namespace velmo::test
