/*
 * Surrounds the WMA tests with real files and system state: tones encoded by ffmpeg, a private
 * TMPDIR, a small tmpfs and a listing of open descriptors. Fixtures stay in the build tree for
 * later calls, while ScopedTempFolder and TinyMount undo their change in their destructors. TMPDIR
 * belongs to the whole process, so nested ScopedTempFolder objects must end in reverse order.
 * Fixture and copy failures throw, whereas a failed mount is kept for the test to ask about.
 */
#include "tests/wma/WmaTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmo::test {

QString WmaFixture(int sampleRate, int channels, double seconds) {
  const QString folder = QStringLiteral(WMA_TEST_BINARY_DIR "/fixtures");
  QDir().mkpath(folder);
  // The parameters make the name, so other parameters get another file: 44100, 2 and 2.5 give
  // tone_44100hz_2ch_2.5s.wma.
  const QString path = QStringLiteral("%1/tone_%2hz_%3ch_%4s.wma")
                           .arg(folder)
                           .arg(sampleRate)
                           .arg(channels)
                           .arg(seconds);
  if (QFileInfo::exists(path)) return path;
  // Made under a name of this process and renamed, so parallel test processes never see half a
  // file.
  const QString partial = QStringLiteral("%1.%2.wma").arg(path).arg(getpid());
  const QString source =
      QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds);
  QByteArray output;
  const int rc = RunProgram("ffmpeg",
                            {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac",
                             QString::number(channels), "-c:a", "wmav2", "-b:a", "64k", partial},
                            &output);
  // The rename runs only after ffmpeg succeeded, so a failed encode never takes the final name.
  if (rc != 0 || std::rename(QFile::encodeName(partial), QFile::encodeName(path)) != 0)
    throw std::runtime_error("ffmpeg could not make " + path.toStdString() + ": " +
                             output.toStdString());
  return path;
}

QString StandInFolder(const QString& name) {
  return QStringLiteral(WMA_TEST_BINARY_DIR "/") + name;
}

QString BindProbe() { return QStringLiteral(WMA_TEST_BINARY_DIR "/wma_bind_probe"); }

ScopedTempFolder::ScopedTempFolder() {
  path_ = outer_.filePath("tmp");
  QDir().mkpath(path_);
  // qgetenv gives an empty value for an unset variable too, so this flag tells the destructor
  // whether to restore or unset.
  hadPrevious_ = qEnvironmentVariableIsSet("TMPDIR");
  previous_ = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(path_));
}

ScopedTempFolder::~ScopedTempFolder() {
  if (hadPrevious_)
    qputenv("TMPDIR", previous_);
  else
    qunsetenv("TMPDIR");
}

QStringList ScopedTempFolder::entries() const {
  return QDir(path_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

TinyMount::TinyMount(const QString& folder, int kilobytes) : folder_(folder) {
  const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
  if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0)
    mounted_ = true;
  else
    error_ = QString::fromLocal8Bit(std::strerror(errno));
}

TinyMount::~TinyMount() {
  // The lazy detach works even while files on the mount are still open.
  if (mounted_) umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

qint64 TinyMount::usedBytes() const {
  struct statvfs s {};
  if (statvfs(QFile::encodeName(folder_).constData(), &s) != 0) return -1;
  // Both block counts are in f_frsize units: 16 blocks with 13 free at 4096 bytes give 12288.
  return qint64(s.f_blocks - s.f_bfree) * qint64(s.f_frsize);
}

std::vector<OpenDescriptor> OpenDescriptors() {
  std::vector<OpenDescriptor> open;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return open;
  while (const dirent* entry = readdir(dir)) {
    // Skips the dot entries and the descriptor this listing itself opened.
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(dir)) continue;
    char target[4096];
    const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n < 0) continue;
    // readlinkat adds no terminating zero, so the length comes from n.
    open.push_back({atoi(entry->d_name), QFile::decodeName(QByteArray(target, int(n)))});
  }
  closedir(dir);
  return open;
}

void CopyInto(const QString& folder, const QStringList& files) {
  QDir().mkpath(folder);
  for (const QString& file : files) {
    const QString target = folder + u'/' + QFileInfo(file).fileName();
    // QFile::copy refuses to overwrite, so an earlier copy goes first.
    QFile::remove(target);
    if (!QFile::copy(file, target))
      throw std::runtime_error("cannot copy " + file.toStdString() + " to " + folder.toStdString());
  }
}

}  // namespace velmo::test
