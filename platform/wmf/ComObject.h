#pragma once
// Reference counting and exception fencing shared by the runtime's COM objects.

#include "platform/com/HResult.h"

#include <atomic>
#include <new>

namespace wmf {

// The count may change on any thread; the object deletes itself at 0.
class RefCount {
 public:
  virtual ~RefCount() = default;

 protected:
  ULONG addRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG release() {
    const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> count_{1};
};

// Runs a method body so that no exception leaves the runtime: only HRESULTs cross.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace wmf
