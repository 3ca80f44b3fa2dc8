#pragma once
// The real window with WMA support: the reader library bound in the test process as the program
// binds it at start, and a private temporary folder that must hold nothing of ours once a test ends.

#include "tests/app/mainwindow/WindowFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace velmo::test {

class WmaWindowTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A WMA tone (a shared fixture) copied into the test's folder under this name.
  QString CopyWma(const QString& name, int sampleRate, int channels, double seconds,
                  const QStringList& ffmpegExtra = {});
  // Entries of the private temporary folder, hidden ones too.
  QStringList TemporaryEntries() const;
  // Targets of this process's descriptors that lie in the private temporary folder; a conversion's
  // temporary file shows here while it is open, even though it has no name in the folder.
  QStringList OpenTemporaryFiles() const;
  QString TemporaryFolder() const { return temporary_.path(); }

 private:
  QTemporaryDir temporary_;
  QByteArray previousTmpdir_;
  bool hadTmpdir_ = false;
};

// The number of a Progress cell ("0%", "12.34%", "100.00%"); negative when it is none.
double ProgressPercent(const QString& text);

// An MP3 of the source beside it.
QString Mp3Of(const QString& source);

// Two MP3 frames of the given sample rate, in seconds: how close an MP3's duration is to its source.
double TwoFrames(int sampleRate);

}  // namespace velmo::test
