/*
 * Runs the built velmo as a child process, with its settings passed through the environment. The
 * constructor fills that environment, callers may change it until start, and finish waits, then
 * collects standard error and the exit code; RunUnattended does it all in one call.
 */
#include "tests/e2e/UnattendedVelmo.h"

#include "tests/support/TestSupport.h"

namespace velmo::test {

UnattendedVelmo::UnattendedVelmo(const QString& workingFolder, const QString& registryPath)
    : environment_(QProcessEnvironment::systemEnvironment()), workingFolder_(workingFolder) {
  environment_.insert("VELMO_AUTOENCODE_EXIT", "1");
  environment_.insert("QT_QPA_PLATFORM", "offscreen");
  environment_.insert("VELMO_REGISTRY", registryPath);
}

UnattendedVelmo::~UnattendedVelmo() {
  // A test that stops early must not leave velmo running; the wait after the kill lets the process
  // end before process_ is destroyed.
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished();
}

void UnattendedVelmo::start(const QStringList& sources) {
  environment_.insert("VELMO_AUTOENCODE_FILES", sources.join('\n'));
  process_.setProcessEnvironment(environment_);
  process_.setWorkingDirectory(workingFolder_);
  process_.start(BinDir() + "/velmo", QStringList());
}

int UnattendedVelmo::finish(QByteArray* errors, int timeoutMs) {
  if (!process_.waitForFinished(timeoutMs)) {
    process_.kill();
    process_.waitForFinished();
    *errors = process_.readAllStandardError();
    return -1;
  }
  *errors = process_.readAllStandardError();
  // exitCode is meaningful only after a normal exit, so a crash becomes -1, as a timeout does.
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

int RunUnattended(const QString& workingFolder, const QString& registryPath, const QStringList& sources,
                  QByteArray* errors) {
  UnattendedVelmo velmo(workingFolder, registryPath);
  velmo.start(sources);
  return velmo.finish(errors);
}

}  // namespace velmo::test
