#pragma once
// A language file that cannot be read or applied: not well-formed, a value that does not convert to
// its property, an object-valued property, or a collection the object lacks.

#include "velmo/diagnostics/Exceptions.h"

namespace velmo {

class TranslationError : public Exception {
 public:
  explicit TranslationError(const QString& message,
                            const void* address = __builtin_return_address(0))
      : Exception(message, "ETranslationError", address) {}
};

}  // namespace velmo
