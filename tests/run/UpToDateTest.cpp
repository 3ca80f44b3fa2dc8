// Whether a job's MP3 is up to date: its modification time against its source's.
#include "velmo/run/UpToDate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmo {
namespace {

// Creates the file if it is missing and sets its access and modification times to the same
// instant, down to the nanosecond. The times are set after the close, so the opening and closing
// cannot move them again. An ASSERT failing here leaves only this helper; the calling test goes
// on.
void Touch(const QString& path, time_t seconds, long nanoseconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
  file.close();
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(UpToDate, AnMp3NotOlderThanItsSourceIsUpToDate) {
  struct Case {
    const char* name;
    bool source, destination;       // whether each file exists
    time_t sourceSeconds; long sourceNs;
    time_t destinationSeconds; long destinationNs;
    bool upToDate;
  };
  const time_t t = 1700000000;
  // In the third row both files share the second and differ by 501 against 500 ns, so a comparison
  // of whole seconds would wrongly pass them as equal.
  const Case cases[] = {
      {"newer", true, true, t, 0, t + 60, 0, true},
      {"the same time to the nanosecond", true, true, t, 500, t, 500, true},
      {"a nanosecond older: the source was touched", true, true, t, 501, t, 500, false},
      {"a minute older", true, true, t + 60, 0, t, 0, false},
      {"no MP3 yet", true, false, t, 0, 0, 0, false},
      {"no source any more", false, true, 0, 0, t, 0, false},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps a file of an earlier row from standing in for one that
    // should be absent.
    QTemporaryDir dir;
    const QString source = dir.filePath("in.wav");
    const QString destination = dir.filePath("out.mp3");
    if (c.source) Touch(source, c.sourceSeconds, c.sourceNs);
    if (c.destination) Touch(destination, c.destinationSeconds, c.destinationNs);
    EXPECT_EQ(IsUpToDate(source, destination), c.upToDate) << c.name;
  }
}

TEST(UpToDate, OnlyARegularFileCounts) {
  QTemporaryDir dir;
  const QString source = dir.filePath("in.wav");
  // A source dated in the past makes the folder created next the newer of the two, so its age
  // cannot be the reason for the refusal.
  Touch(source, 1700000000, 0);
  const QString folder = dir.filePath("out.mp3");
  ASSERT_TRUE(QDir().mkdir(folder));  // newer than the source, and not an MP3
  EXPECT_FALSE(IsUpToDate(source, folder));
  EXPECT_FALSE(IsUpToDate(source, QString()));
  EXPECT_FALSE(IsUpToDate(QString(), source));
  // A link to a newer MP3 is that MP3.
  const QString mp3 = dir.filePath("real.mp3");
  Touch(mp3, 1700000100, 0);
  ASSERT_TRUE(QFile::link(mp3, dir.filePath("link.mp3")));
  EXPECT_TRUE(IsUpToDate(source, dir.filePath("link.mp3")));
}

}  // namespace
}  // namespace velmo
