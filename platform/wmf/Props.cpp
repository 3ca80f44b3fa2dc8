/*
 * Answers queries about one stream or output from values stored at construction, without calling
 * back into the reader.
 */
#include "platform/wmf/Props.h"

#include "platform/com/NsError.h"

#include <cstring>

namespace wmf {

HRESULT StreamConfig::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWMStreamConfig) {
    *ppvObject = static_cast<IWMStreamConfig*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

HRESULT StreamConfig::GetStreamType(GUID* pguidStreamType) {
  if (!pguidStreamType) return E_POINTER;
  *pguidStreamType = type_;
  return S_OK;
}

HRESULT StreamConfig::GetStreamNumber(WORD* pwStreamNum) {
  if (!pwStreamNum) return E_POINTER;
  *pwStreamNum = number_;
  return S_OK;
}

HRESULT OutputProps::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWMOutputMediaProps) {
    *ppvObject = static_cast<IWMOutputMediaProps*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

// Meant to be called twice: a null pType only reports the size needed, and a buffer of that size
// then receives header and format block. A buffer that is too small stays unwritten, but the size
// is reported again.
HRESULT OutputProps::GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) {
  if (!pcbType) return E_POINTER;
  const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type_.format.size());
  if (!pType) {
    *pcbType = needed;
    return S_OK;
  }
  if (*pcbType < needed) {
    *pcbType = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  *pType = type_.header;
  // The format block sits directly behind the header in the caller's buffer. pbFormat points into
  // that same buffer, so a bytewise copy elsewhere still refers to the original.
  BYTE* format = reinterpret_cast<BYTE*>(pType + 1);
  if (!type_.format.empty()) std::memcpy(format, type_.format.data(), type_.format.size());
  pType->cbFormat = static_cast<ULONG>(type_.format.size());
  pType->pbFormat = type_.format.empty() ? nullptr : format;
  *pcbType = needed;
  return S_OK;
}

}  // namespace wmf
