// A source is deleted only when its name still names the file that was read, unchanged since its
// job opened it.
#include "tests/support/TestSupport.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/engine/SourceIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace velmo::test {
namespace {

class SourceIdentityTest : public ::testing::Test {
 public:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QByteArray Native(const QString& name) const { return QFile::encodeName(Path(name)); }
  QTemporaryDir dir_;
};

void Append(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(bytes);
}

TEST_F(SourceIdentityTest, OnlyTheUnchangedFileThatWasReadIsDeleted) {
  struct Case {
    const char* name;
    std::function<void(SourceIdentityTest&)> meanwhile;  // what happens while the job reads
    const char* reason;                                  // empty: deleted
    const char* keptFile;                                // the file at the name afterwards
  };
  const Case cases[] = {
      {"unchanged", [](SourceIdentityTest&) {}, "", nullptr},
      {"renamed over by an editor's save",
       [](SourceIdentityTest& t) {
         WriteWav(t.Path("new.wav"), 44100, 2, 0.1);
         ASSERT_EQ(::rename(t.Native("new.wav").constData(), t.Native("song.wav").constData()), 0);
       },
       "it was replaced by another file while it was read", "song.wav"},
      {"grown by its recorder", [](SourceIdentityTest& t) { Append(t.Path("song.wav"), QByteArray(4, '\0')); },
       "it changed while it was read", "song.wav"},
      {"rewritten in place to the same size",
       [](SourceIdentityTest& t) {
         const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
         ASSERT_EQ(::utimensat(AT_FDCWD, t.Native("song.wav").constData(), times, 0), 0);
       },
       "it changed while it was read", "song.wav"},
      {"gone", [](SourceIdentityTest& t) { QFile::remove(t.Path("song.wav")); }, "No such file or directory",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWav(Path("song.wav"), 44100, 2, 0.2);
    std::optional<SourceIdentity> opened;
    {
      const SoundFile source(Path("song.wav"));
      ASSERT_TRUE(source.isOpen()) << source.failure().toStdString();
      ASSERT_TRUE(source.identity());
      opened = source.identity();
      c.meanwhile(*this);
    }
    const Result<> unchanged = SourceUnchangedSince(Path("song.wav"), *opened);
    EXPECT_EQ(unchanged.ok(), *c.reason == '\0');
    EXPECT_EQ(unchanged.reason(), QString::fromUtf8(c.reason));
    const Result<> deletion = DeleteSourceIfUnchanged(Path("song.wav"), *opened);
    EXPECT_EQ(deletion.ok(), *c.reason == '\0');
    EXPECT_EQ(deletion.reason(), QString::fromUtf8(c.reason));
    EXPECT_EQ(QFile::exists(Path("song.wav")), c.keptFile != nullptr);
    QFile::remove(Path("song.wav"));
  }
}

// The identity is the descriptor's that libsndfile reads, not whatever the name gives later.
TEST_F(SourceIdentityTest, SoundFileTakesTheIdentityOfWhatItReads) {
  WriteWav(Path("song.wav"), 44100, 2, 0.2);
  struct stat before {};
  ASSERT_EQ(::stat(Native("song.wav").constData(), &before), 0);
  const SoundFile source(Path("song.wav"));
  ASSERT_TRUE(source.identity());
  EXPECT_EQ(source.identity()->inode, before.st_ino);
  EXPECT_EQ(source.identity()->device, before.st_dev);
  EXPECT_EQ(source.identity()->size, before.st_size);
  EXPECT_EQ(source.identity()->mode, before.st_mode);
  EXPECT_EQ(IdentityOfPath(Path("song.wav"))->inode, before.st_ino);
  EXPECT_TRUE(source.headerLength().stated);
  WriteWav(Path("new.wav"), 44100, 1, 0.1);
  ASSERT_EQ(::rename(Native("new.wav").constData(), Native("song.wav").constData()), 0);
  EXPECT_EQ(source.identity()->inode, before.st_ino);
  EXPECT_EQ(source.info().channels, 2);
}

// A link at the source's name is what the list names: it goes, what it links to stays.
TEST_F(SourceIdentityTest, ALinkIsRemovedAndItsTargetStays) {
  WriteWav(Path("song.wav"), 44100, 2, 0.2);
  ASSERT_EQ(::symlink("song.wav", Native("link.wav").constData()), 0);
  const SoundFile source(Path("link.wav"));
  ASSERT_TRUE(source.identity());
  EXPECT_TRUE(DeleteSourceIfUnchanged(Path("link.wav"), *source.identity()));
  EXPECT_FALSE(QFile::exists(Path("link.wav")));
  EXPECT_TRUE(QFile::exists(Path("song.wav")));
}

// A folder below the scanned root swapped for a link between the scan and the delete: the file
// read through the link is that of the folder the link leads to, and it is never deleted; nor is a
// file whose path lies outside the root it was found in.
TEST_F(SourceIdentityTest, NoLinkOnTheWayFromTheRootLeadsADeleteOutOfIt) {
  QDir(dir_.path()).mkpath("lib/shared/d");
  QDir(dir_.path()).mkpath("victim");
  WriteWav(Path("victim/song.wav"), 44100, 2, 0.1);
  ASSERT_EQ(::rmdir(Native("lib/shared/d").constData()), 0);
  ASSERT_EQ(::symlink(Native("victim").constData(), Native("lib/shared/d").constData()), 0);
  const SoundFile source(Path("lib/shared/d/song.wav"));
  ASSERT_TRUE(source.identity());
  EXPECT_EQ(ReachedFromRoot(Path("lib/shared/d/song.wav"), *source.identity(), Path("lib")).reason(),
            "the folder d on its way is a symbolic link");
  EXPECT_TRUE(ReachedFromRoot(Path("victim/song.wav"), *source.identity(), dir_.path()));
  const Result<> deletion = DeleteSourceIfUnchanged(Path("lib/shared/d/song.wav"), *source.identity(), Path("lib"));
  EXPECT_EQ(deletion.reason(), "the folder d on its way is a symbolic link");
  EXPECT_TRUE(QFile::exists(Path("victim/song.wav")));

  const SoundFile outside(Path("victim/song.wav"));
  ASSERT_TRUE(outside.identity());
  for (const char* root : {"lib", "vic"})
    EXPECT_EQ(DeleteSourceIfUnchanged(Path("victim/song.wav"), *outside.identity(), Path(root)).reason(),
              "it lies outside the folder it was found in") << root;
  EXPECT_TRUE(QFile::exists(Path("victim/song.wav")));
  // Below the root, by real folders only, it goes.
  EXPECT_TRUE(DeleteSourceIfUnchanged(Path("victim/song.wav"), *outside.identity(), dir_.path()));
  EXPECT_FALSE(QFile::exists(Path("victim/song.wav")));
}

TEST_F(SourceIdentityTest, SoundFileRefusesWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo(Native("pipe.wav").constData(), 0644), 0);
  const SoundFile source(Path("pipe.wav"));
  EXPECT_FALSE(source.isOpen());
  EXPECT_FALSE(source.identity());
  EXPECT_EQ(source.failure(), "not a regular file (a FIFO)");
  const SoundFile missing(Path("missing.wav"));
  EXPECT_EQ(missing.failure(), "No such file or directory");
}

// libsndfile closes the descriptor of a file it cannot open: nothing else closes that number
// again, which by then may be another thread's output.
TEST_F(SourceIdentityTest, AFileThatDoesNotOpenLeavesOtherDescriptorsAlone) {
  QFile broken(Path("broken.wav"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("no sound in here");
  broken.close();
  std::optional<SoundFile> source(std::in_place, Path("broken.wav"));
  EXPECT_FALSE(source->isOpen());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);  // takes the lowest free numbers, the one just freed among them
  source.reset();
  EXPECT_EQ(::write(ends[1], "x", 1), 1);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace velmo::test
