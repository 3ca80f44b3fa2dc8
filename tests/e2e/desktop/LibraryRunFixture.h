#pragma once
// The program run from a shell in a test's folder, without any display, and what the tests read
// of the trees and reports it leaves.
#include "tests/support/FolderFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velmo::test {

// "3 encoded in 1 s", "0 encoded, 3 skipped in 0 s", "2 encoded, 1 failed in 1 s"
inline const QRegularExpression kSummary(QStringLiteral(R"(^\d+ encoded(, \d+ skipped)?(, \d+ failed)?(, \d+ stopped)? in .*s\n$)"));

class LibraryRunFixture : public FolderTest {
 protected:
  // Runs velmo in the test's folder without any display; input goes to its standard input.
  int RunVelmo(const QStringList& arguments, QByteArray* errors, const QByteArray& input = {},
               const QStringList& extraEnvironment = {}) {
    QProcess velmo;
    velmo.setProcessEnvironment(Environment(extraEnvironment));
    velmo.setWorkingDirectory(dir_.path());
    velmo.start(BinDir() + "/velmo", arguments);
    velmo.write(input);
    velmo.closeWriteChannel();
    if (!velmo.waitForFinished(120000)) {
      velmo.kill();
      velmo.waitForFinished();
      return -1;
    }
    *errors = velmo.readAllStandardError();
    return velmo.exitStatus() == QProcess::NormalExit ? velmo.exitCode() : -1;
  }

  QProcessEnvironment Environment(const QStringList& extra = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMO_AUTOENCODE_FILES",
                             "VELMO_AUTOENCODE_EXIT", "XDG_RUNTIME_DIR"})
      environment.remove(name);
    environment.insert("VELMO_REGISTRY", registry_.path());
    for (const QString& pair : extra) environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return environment;
  }

  // lib/A/{1,2,3}.wav (stereo) and lib/B/deep/{1,2,3}.wav (mono): names that clash when flat.
  void MakeLibrary() {
    for (const QString& folder : {QStringLiteral("lib/A"), QStringLiteral("lib/B/deep")}) {
      ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
      for (int n = 1; n <= 3; ++n) WriteWav(Path(folder + QStringLiteral("/%1.wav").arg(n)), 44100, folder.endsWith("A") ? 2 : 1, 0.3);
    }
  }
  QStringList LibraryMp3s(const QString& out) const {
    QStringList made;
    for (const QString& folder : {QStringLiteral("A"), QStringLiteral("B/deep")})
      for (int n = 1; n <= 3; ++n) made << Path(out + u'/' + folder + QStringLiteral("/%1.mp3").arg(n));
    return made;
  }
  // Every file below the folder, relative to it, sorted.
  QStringList Tree(const QString& folder) const {
    QStringList files;
    QProcess find;
    find.setWorkingDirectory(Path(folder));
    find.start("find", {".", "-type", "f"});
    find.waitForFinished();
    for (const QByteArray& line : find.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) files << QString::fromUtf8(line);
    files.sort();
    return files;
  }
  static QList<QJsonObject> ReportLines(const QString& path) {
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      QJsonParseError error{};
      const QJsonDocument document = QJsonDocument::fromJson(line, &error);
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
      lines << document.object();
    }
    return lines;
  }
};

}  // namespace velmo::test
