#pragma once
// The errors whose report is fixed travel as exceptions derived from velmo::Exception: an encode's
// own messages ("Erreur d'écriture"), a destination folder that cannot be made, a language file
// that cannot be read, a failed system call of the WMA reader. It carries the class name and
// message the exception report shows, and the code address it was raised at. Every other failure is
// a value (Result.h), and the caller decides what it ends.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace velmo {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message, const char* className = "Exception",
                     const void* address = __builtin_return_address(0))
      : std::runtime_error(message.toStdString()),
        message_(message),
        className_(className),
        address_(reinterpret_cast<uintptr_t>(address)) {}

  const QString& message() const { return message_; }
  const char* className() const { return className_; }
  uintptr_t address() const { return address_; }

 private:
  QString message_;
  const char* className_;
  uintptr_t address_;
};

}  // namespace velmo
