#pragma once
// The application object. Exceptions that escape an event handler end in the program's exception
// report instead of ending the program.

#include <QApplication>
#include <exception>
#include <functional>

namespace velmo {

class VelmoApplication final : public QApplication {
 public:
  VelmoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Receives the escaping exceptions; the main window installs its ApplicationEventsException.
  // Without a handler they go straight to the exception report.
  static void SetExceptionHandler(std::function<void(const std::exception&)> handler);

  // Runs one delivery; an exception it raises goes to the handler and the delivery counts as not
  // handled.
  static bool DeliverGuarded(const std::function<bool()>& deliver);
};

}  // namespace velmo
