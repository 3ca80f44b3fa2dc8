/*
 * Keeps a nesting count and a model in thread-local storage, so no lock is needed and one thread's
 * calls cannot affect another's.
 */
#include "platform/com/Apartment.h"

namespace {

struct ThreadApartment {
  int initCount = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};

thread_local ThreadApartment tApartment;

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  if (coInit != COINIT_MULTITHREADED && coInit != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
  if (tApartment.initCount > 0) {
    if (tApartment.model != coInit) return RPC_E_CHANGED_MODE;
    ++tApartment.initCount;
    return S_FALSE;
  }
  tApartment.initCount = 1;
  tApartment.model = coInit;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // The model stays behind at zero, but the next first call overwrites it, so a fully
  // uninitialised thread may switch models.
  if (tApartment.initCount > 0) --tApartment.initCount;
}
