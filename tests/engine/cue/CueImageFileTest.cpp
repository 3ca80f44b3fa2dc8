// The image a FILE entry means, found by name beside its sheet.
#include "velmo/engine/CueImageFile.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmo::test {
namespace {

const QStringList kExtensions{"wav", "flac", "wv", "ape"};
// An image named in Windows-1252 bytes, as a sheet of that code page names it.
const QString kCodePageName = PathFromBytes("Caf\xe9 Noir.wav");
const QString kCodePageRenamed = PathFromBytes("caf\xe9 noir.FLAC");

TEST(CueImageFileTest, FindsTheImageAsWrittenInOtherCaseOrRenamed) {
  struct Case {
    const char* name;
    QStringList files;  // beside CD.cue, which is always there
    QString fileName;   // as the sheet writes it
    QString found;      // relative to the folder; empty: not found
  };
  const Case cases[] = {
      {"as written", {"CD.wav", "cd.WAV", "CD.flac"}, "CD.wav", "CD.wav"},
      {"other case", {"cd.WAV", "CD.flac"}, "CD.wav", "cd.WAV"},
      {"renamed", {"CD.flac", "CD.log"}, "CD.wav", "CD.flac"},
      {"renamed, the first extension listed", {"CD.ape", "CD.flac"}, "CD.wav", "CD.flac"},
      {"renamed in other case", {"cd.FLAC"}, "CD.wav", "cd.FLAC"},
      {"a dotted name renamed", {"A. Band - Live.flac"}, "A. Band - Live.wav", "A. Band - Live.flac"},
      {"below the sheet, Windows separators", {"disc 1/CD.flac"}, "disc 1\\CD.wav", "disc 1/CD.flac"},
      {"a path on the ripper's machine", {"CD.wav"}, "C:\\Rips\\Album\\CD.wav", "CD.wav"},
      {"an absolute path", {"CD.wav"}, "/home/ripper/CD.wav", "CD.wav"},
      // Only audio files count: neither the sheet itself nor the rip's log.
      {"only the sheet and the log", {"CD.log"}, "CD.wav", ""},
      {"a folder of that name", {"CD.wav/inside.wav"}, "CD.wav", ""},
      {"another base name", {"Other.flac"}, "CD.wav", ""},
      // A sheet in a Windows code page names its image in that code page's bytes.
      {"a code page's name", {kCodePageName}, QString::fromUtf8("Caf\u00e9 Noir.wav"), kCodePageName},
      {"a code page's name renamed", {kCodePageRenamed}, QString::fromUtf8("Caf\u00e9 Noir.wav"), kCodePageRenamed},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString sheet = dir.filePath("CD.cue");
    for (const QString& file : c.files + QStringList{"CD.cue"}) {
      QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path());
      const int fd = ::open(PathBytes(dir.filePath(file)).constData(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0) << file.toStdString();
      ::close(fd);
    }
    const Result<QString> found = FindCueImage(sheet, c.fileName, kExtensions);
    if (c.found.isEmpty()) {
      EXPECT_EQ(found.reason(), sheet + " names " + c.fileName + ", which is not beside it") << c.name;
    } else {
      EXPECT_EQ(found.ok() ? *found : found.reason(), dir.filePath(c.found)) << c.name;
    }
    for (const QString& file : c.files) ::unlink(PathBytes(dir.filePath(file)).constData());  // QDir lists no such name
  }
}

}  // namespace
}  // namespace velmo::test
