/*
 * Keeps one process-wide title behind a mutex, so a thread can read it while another replaces it
 * and still get a whole string.
 */
#include "velmo/diagnostics/ApplicationTitle.h"

#include <mutex>

namespace velmo {

namespace {
std::mutex titleMutex;
QString applicationTitle = QStringLiteral("Velmo");
}  // namespace

QString ApplicationTitle() {
  const std::lock_guard<std::mutex> lock(titleMutex);
  return applicationTitle;
}

void SetApplicationTitle(const QString& title) {
  const std::lock_guard<std::mutex> lock(titleMutex);
  applicationTitle = title;
}

}  // namespace velmo
