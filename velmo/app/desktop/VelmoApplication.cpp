/*
 * Wraps Qt's event delivery so that an exception thrown by a receiver is caught at notify and does
 * not unwind through Qt's event loop. The catch passes it to the installed handler, or to the
 * exception report when there is none. The handler is shared by the whole process and guarded by a
 * mutex.
 */
#include "velmo/app/desktop/VelmoApplication.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"

#include <mutex>

namespace velmo {
namespace {

std::mutex handlerMutex;
std::function<void(const std::exception&)> exceptionHandler;

void HandleEscapedException(const std::exception& e) {
  std::function<void(const std::exception&)> handler;
  {
    const std::lock_guard lock(handlerMutex);
    // Copied under the lock and called after it is released, so a handler may itself call
    // SetExceptionHandler without a deadlock.
    handler = exceptionHandler;
  }
  if (handler)
    handler(e);
  else
    ReportException(FormatExceptionInfo(e));
}

}  // namespace

VelmoApplication::VelmoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoApplication::notify(QObject* receiver, QEvent* event) {
  return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

void VelmoApplication::SetExceptionHandler(std::function<void(const std::exception&)> handler) {
  const std::lock_guard lock(handlerMutex);
  exceptionHandler = std::move(handler);
}

bool VelmoApplication::DeliverGuarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (const std::exception& e) {
    HandleEscapedException(e);
  } catch (...) {
    HandleEscapedException(Exception(QStringLiteral("Unknown exception")));
  }
  return false;
}

}  // namespace velmo
