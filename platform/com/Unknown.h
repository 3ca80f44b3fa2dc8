#pragma once
// IUnknown: reference counting and interface lookup, the base of every COM interface here.

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects go away through Release only.
  ~IUnknown() = default;
};
