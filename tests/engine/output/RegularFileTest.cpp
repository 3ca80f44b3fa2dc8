// Which paths are taken as sources: regular files and links to them, found out without opening.
#include "velmo/engine/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmo::test {
namespace {

TEST(RegularFile, OnlyFilesAndLinksToThemAreRegular) {
  QTemporaryDir dir;
  const auto native = [&](const char* name) { return QFile::encodeName(dir.filePath(name)); };
  QFile file(dir.filePath("good.wav"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The target is relative, so it resolves in the link's own folder whatever the test's working
  // directory is.
  ASSERT_EQ(::symlink("good.wav", native("link.wav").constData()), 0);
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo(native("p.wav").constData(), 0644), 0);
  ASSERT_EQ(::mkdir(native("folder.wav").constData(), 0755), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = native("s.wav");
  // Strictly less than the array's size: the copy below leaves out the terminating zero, and the
  // zeroed address supplies it only if a byte is left over.
  ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
  // Binding is what creates the socket's entry in the folder. No listen is needed, and closing the
  // descriptor leaves the entry for the temporary folder's removal.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    QString path;
    bool regular;
    QString reason;
  };
  const Case cases[] = {
      {dir.filePath("good.wav"), true, ""},
      {dir.filePath("link.wav"), true, ""},
      {dir.filePath("p.wav"), false, dir.filePath("p.wav") + ": not a regular file (a FIFO)"},
      {dir.filePath("folder.wav"), false, dir.filePath("folder.wav") + ": not a regular file (a folder)"},
      {dir.filePath("s.wav"), false, dir.filePath("s.wav") + ": not a regular file (a socket)"},
      {"/dev/null", false, "/dev/null: not a regular file (a device)"},
      {dir.filePath("absent.wav"), false, dir.filePath("absent.wav") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Result<> regular = IsRegularFile(c.path);
    EXPECT_EQ(regular.ok(), c.regular);
    // Compared for accepted paths too: their reason must be empty.
    EXPECT_EQ(regular.reason(), c.reason);
  }
  ::close(sock);
}

}  // namespace
}  // namespace velmo::test
