#include "velmo/diagnostics/RunOnMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velmo {

void RunOnMainThread(const std::function<void()>& function) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    function();
    return;
  }
  QMetaObject::invokeMethod(app, function, Qt::BlockingQueuedConnection);
}

}  // namespace velmo
