/*
 * Exposes the reading engine through COM interfaces: this layer checks pointers and state, and
 * MediaReader does the reading. The shared state is content_, set by OpenStream and dropped by
 * Close; the calls that need open content return NS_E_INVALID_REQUEST without it. Streams,
 * outputs, attributes, selection and ranges are therefore available only between those two calls.
 * WMCreateSyncReader at the end is the exported way in.
 */
#include "platform/wmf/SyncReader.h"

#include "platform/com/NsError.h"
#include "platform/wmf/FfmpegLog.h"
#include "platform/wmf/Props.h"

#include <cstring>
#include <string>

namespace wmf {

SyncReader::SyncReader() = default;

// The casts matter because each interface base has its own address within the object. IUnknown is
// answered through IWMSyncReader whichever interface is asked, since COM clients compare IUnknown
// pointers to tell objects apart.
HRESULT SyncReader::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWMSyncReader)
    *ppvObject = static_cast<IWMSyncReader*>(this);
  else if (riid == IID_IWMProfile)
    *ppvObject = static_cast<IWMProfile*>(this);
  else if (riid == IID_IWMHeaderInfo)
    *ppvObject = static_cast<IWMHeaderInfo*>(this);
  else {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT SyncReader::OpenStream(IStream* pStream) {
  return Guarded([&] {
    WatchedCall quiet(nullptr);
    if (!pStream) return E_POINTER;
    // One reader holds one content at a time, so Close must come before a second OpenStream.
    if (content_) return NS_E_INVALID_REQUEST;
    return MediaReader::Open(pStream, &content_);
  });
}

HRESULT SyncReader::Close() {
  if (!content_) return NS_E_INVALID_REQUEST;
  WatchedCall quiet(nullptr);
  content_.reset();
  return S_OK;
}

HRESULT SyncReader::SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) {
  if (!content_) return NS_E_INVALID_REQUEST;
  return content_->setRange(cnsStartTime, cnsDuration);
}

HRESULT SyncReader::SetRangeByFrame(WORD wStreamNum, QWORD qwFrameNumber, LONGLONG cFramesToRead) {
  return Guarded([&] {
    WatchedCall quiet(nullptr);
    if (!content_) return NS_E_INVALID_REQUEST;
    return content_->setRangeByFrame(wStreamNum, qwFrameNumber, cFramesToRead);
  });
}

// Clears ppSample before anything else can fail, so a caller that passed a valid pointer finds
// null after an error. The other results are optional and are written only once a sample has been
// obtained.
HRESULT SyncReader::GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime,
                                  QWORD* pcnsDuration, DWORD* pdwFlags, DWORD* pdwOutputNum, WORD* pwStreamNum) {
  return Guarded([&] {
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    if (!content_) return NS_E_INVALID_REQUEST;
    WatchedCall quiet(nullptr);
    Sample sample;
    const HRESULT hr = content_->next(wStreamNum, &sample);
    if (FAILED(hr)) return hr;
    if (pcnsSampleTime) *pcnsSampleTime = sample.time;
    if (pcnsDuration) *pcnsDuration = sample.duration;
    if (pdwFlags) *pdwFlags = sample.flags;
    if (pdwOutputNum) *pdwOutputNum = sample.output;
    // Moves the buffer's reference out of the local sample to the caller, who must release it;
    // without the detach, the ComPtr would drop it on return.
    if (pwStreamNum) *pwStreamNum = sample.stream;
    *ppSample = sample.buffer.detach();
    return S_OK;
  });
}

// Applies the selections in array order and stops at the first failure. Entries before the failing
// one stay in effect: if the third of four is refused, the first two have already changed and the
// fourth is untouched.
HRESULT SyncReader::SetStreamsSelected(WORD cStreamCount, WORD* pwStreamNumbers, WMT_STREAM_SELECTION* pSelections) {
  if (!content_) return NS_E_INVALID_REQUEST;
  if (cStreamCount == 0 || !pwStreamNumbers || !pSelections) return E_INVALIDARG;
  for (WORD i = 0; i < cStreamCount; ++i) {
    const HRESULT hr = content_->setSelection(pwStreamNumbers[i], pSelections[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT SyncReader::SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) {
  if (!content_) return NS_E_INVALID_REQUEST;
  return content_->setCompressed(wStreamNum, fCompressed != 0);
}

HRESULT SyncReader::GetOutputCount(DWORD* pcOutputs) {
  if (!pcOutputs) return E_POINTER;
  if (!content_) return NS_E_INVALID_REQUEST;
  *pcOutputs = content_->streamCount();
  return S_OK;
}

HRESULT SyncReader::GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) {
  return Guarded([&] {
    if (!ppOutput) return E_POINTER;
    *ppOutput = nullptr;
    if (!content_) return NS_E_INVALID_REQUEST;
    // Outputs count from 0 while stream numbers start at 1, so with two streams the valid outputs
    // are 0 and 1.
    if (dwOutputNum >= content_->streamCount()) return E_INVALIDARG;
    *ppOutput = new OutputProps(content_->outputType(dwOutputNum));
    return S_OK;
  });
}

HRESULT SyncReader::GetStreamCount(DWORD* pcStreams) {
  if (!pcStreams) return E_POINTER;
  if (!content_) return NS_E_INVALID_REQUEST;
  *pcStreams = content_->streamCount();
  return S_OK;
}

HRESULT SyncReader::GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) {
  return Guarded([&] {
    if (!ppConfig) return E_POINTER;
    *ppConfig = nullptr;
    if (!content_) return NS_E_INVALID_REQUEST;
    if (dwStreamIndex >= content_->streamCount()) return E_INVALIDARG;
    *ppConfig = new StreamConfig(content_->streamNumber(dwStreamIndex), content_->streamType(dwStreamIndex));
    return S_OK;
  });
}

// Supports a size query: with a null pValue it reports type and length only. Otherwise pcbLength
// carries the buffer's capacity in and the value's length out.
HRESULT SyncReader::GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                       WORD* pcbLength) {
  return Guarded([&] {
    if (!pwStreamNum || !pszName || !pcbLength) return E_INVALIDARG;
    if (!content_) return NS_E_INVALID_REQUEST;
    // Only file-level attributes are kept.
    const Attribute* attribute = *pwStreamNum == 0 ? content_->attributes().find(pszName) : nullptr;
    // A non-zero stream number ends here too, even when a file-level attribute has that name.
    if (!attribute) return ASF_E_NOTFOUND;
    const WORD length = static_cast<WORD>(attribute->value.size());
    if (pType) *pType = attribute->type;
    if (pValue) {
      // A 10-byte value offered a 4-byte buffer copies nothing and sets the length to 10, so the
      // caller can retry. The type has already been written by then.
      if (*pcbLength < length) {
        *pcbLength = length;
        return ASF_E_BUFFERTOOSMALL;
      }
      std::memcpy(pValue, attribute->value.data(), length);
    }
    *pcbLength = length;
    return S_OK;
  });
}

}  // namespace wmf

// Creates a reader with no content; OpenStream must follow before it can deliver anything. The
// certificate and rights arguments have no effect.
extern "C" __attribute__((visibility("default"))) HRESULT WMCreateSyncReader(IUnknown* pUnkCert, DWORD dwRights,
                                                                             IWMSyncReader** ppSyncReader) {
  (void)pUnkCert;
  (void)dwRights;
  if (!ppSyncReader) return E_POINTER;
  return wmf::Guarded([&] {
    wmf::InstallFfmpegLog();
    *ppSyncReader = new wmf::SyncReader();
    return S_OK;
  });
}
