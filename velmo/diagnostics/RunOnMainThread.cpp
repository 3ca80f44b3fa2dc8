/*
 * Hands work to the thread that owns the QCoreApplication, or runs it in place.
 */
#include "velmo/diagnostics/RunOnMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velmo {

bool IsMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(const std::function<void()>& function) {
  if (IsMainThread()) {
    function();
    return;
  }
  // Blocking on the own thread would deadlock, hence the check above.
  QMetaObject::invokeMethod(QCoreApplication::instance(), function, Qt::BlockingQueuedConnection);
}

}  // namespace velmo
