#pragma once
// The built program started unattended, as a script would: the files of VELMO_AUTOENCODE_FILES in,
// every prompt answered, no display, its own settings hive.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace velmo::test {

class UnattendedVelmo {
 public:
  // workingFolder is where velmo runs; registryPath the hive it uses.
  UnattendedVelmo(const QString& workingFolder, const QString& registryPath);
  ~UnattendedVelmo();

  // Changes to the program's environment before start (LD_PRELOAD, TMPDIR, …).
  QProcessEnvironment& environment() { return environment_; }
  void start(const QStringList& sources);
  QProcess& process() { return process_; }
  // Waits for the end: the exit code, or -1 for a crash or a run that did not end in time.
  int finish(QByteArray* errors, int timeoutMs = 120000);

 private:
  QProcessEnvironment environment_;
  QString workingFolder_;
  QProcess process_;
};

// Starts, finishes and returns the exit code in one step.
int RunUnattended(const QString& workingFolder, const QString& registryPath, const QStringList& sources,
                  QByteArray* errors);

}  // namespace velmo::test
