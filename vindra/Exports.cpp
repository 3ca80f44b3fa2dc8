// The nine exports. They keep one reader per process and pass HRESULTs only: nothing is thrown
// across the library's boundary.

#include "vindra/vindra_api.h"

#include "platform/com/Apartment.h"
#include "vindra/WmaReader.h"

#include <new>

namespace {

HRESULT gComInitResult = CO_E_NOTINITIALIZED;
vindra::WmaReader* gReader = nullptr;

}  // namespace

// Everything else in the library stays hidden.
#define VINDRA_EXPORT __attribute__((visibility("default")))

extern "C" {

VINDRA_EXPORT int32_t vindra_Init(void) {
  gComInitResult = CoInitialize(nullptr);
  // A reader left by an Init without DeInit would keep its file open: it goes first.
  delete gReader;
  gReader = new (std::nothrow) vindra::WmaReader();
  return gComInitResult;
}

VINDRA_EXPORT int32_t vindra_DeInit(void) {
  delete gReader;
  gReader = nullptr;
  if (SUCCEEDED(gComInitResult)) CoUninitialize();
  gComInitResult = CO_E_NOTINITIALIZED;
  return 0;
}

VINDRA_EXPORT int32_t vindra_SetParams(uint32_t rangeStart, uint32_t rangeEnd, int32_t readCompressed, int32_t selectAudio,
                         int32_t selectVideo, int32_t rangeByFrame) {
  if (!gReader) return E_UNEXPECTED;
  return gReader->SetParams(rangeStart, rangeEnd, readCompressed, selectAudio, selectVideo, rangeByFrame);
}

VINDRA_EXPORT int32_t vindra_Open(const char* fileName) {
  if (!gReader) return E_UNEXPECTED;
  return gReader->Open(fileName);
}

VINDRA_EXPORT int32_t vindra_GetOutputParams(uint8_t* format, uint32_t* formatSize) {
  if (!gReader) return E_UNEXPECTED;
  return gReader->GetOutputParams(format, formatSize);
}

VINDRA_EXPORT int32_t vindra_GetHeaderAttr(const char16_t* name, uint8_t* value, uint16_t* valueSize) {
  if (!gReader) return E_UNEXPECTED;
  return gReader->GetHeaderAttr(name, value, valueSize);
}

VINDRA_EXPORT int32_t vindra_ReadSamples(SampleCallback callback) {
  if (!gReader) return E_UNEXPECTED;
  return gReader->ReadSamples(callback);
}

VINDRA_EXPORT int32_t vindra_Close(void) {
  if (!gReader) return S_OK;
  return gReader->Close();
}

VINDRA_EXPORT int32_t vindra_GetStreamNumbers(void) { return 0; }

}  // extern "C"
