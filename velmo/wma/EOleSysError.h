#pragma once
// The COM error exception: a failed HRESULT with the system's text for it.

#include "platform/com/ErrorText.h"
#include "platform/com/HResult.h"
#include "velmo/diagnostics/Exceptions.h"

namespace velmo {

class EOleSysError : public Exception {
 public:
  explicit EOleSysError(HRESULT errorCode, const void* address = __builtin_return_address(0));
  HRESULT errorCode() const { return errorCode_; }

 private:
  HRESULT errorCode_;
};

// Raises EOleSysError for a failed (negative) result; returns a successful one.
HRESULT OleCheck(HRESULT result);

}  // namespace velmo
