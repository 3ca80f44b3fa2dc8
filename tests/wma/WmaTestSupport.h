#pragma once
// Fixtures and surroundings of the WMA tests: WMA files made with ffmpeg (kept in the build tree
// and shared by the test processes), a private temporary folder, and the stand-in libraries that
// set up the states of the binding.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace velmo::test {

// A WMA (wmav2) sine tone; made on first use and reused afterwards.
QString WmaFixture(int sampleRate, int channels, double seconds);

// The build folder of a stand-in: "old_runtime" (libwmvcore.so of version 8.0.0.4487),
// "without_vindra_GetHeaderAttr", "without_vindra_GetStreamNumbers" (libvindra.so without that
// export).
QString StandInFolder(const QString& name);

// The binding probe: prints "available=<0|1> loaded=<0|1>" for BindVindra() and libvindra.so.
QString BindProbe();

// Points TMPDIR (and so QDir::tempPath()) at a fresh private folder while it lives.
class ScopedTempFolder {
 public:
  ScopedTempFolder();
  ~ScopedTempFolder();
  QString path() const { return path_; }
  // Every entry of the folder, hidden ones too.
  QStringList entries() const;

 private:
  QTemporaryDir outer_;
  QString path_;
  QByteArray previous_;
  bool hadPrevious_ = false;
};

// A tmpfs of the given size mounted on a folder while it lives (tests run as root).
class TinyMount {
 public:
  TinyMount(const QString& folder, int kilobytes);
  ~TinyMount();
  bool mounted() const { return mounted_; }
  QString error() const { return error_; }
  // Bytes in use on the mount.
  qint64 usedBytes() const;

 private:
  QString folder_;
  bool mounted_ = false;
  QString error_;
};

// The process's open descriptors and what each refers to (a deleted file ends in " (deleted)").
struct OpenDescriptor {
  int fd;
  QString target;
};
std::vector<OpenDescriptor> OpenDescriptors();

// Copies the given files into folder (created when missing).
void CopyInto(const QString& folder, const QStringList& files);

}  // namespace velmo::test
