/*
 * Declares a COM object whose three interfaces work on one shared state, the MediaReader in
 * content_. The caller first opens a stream, can then set a range and choose streams or compressed
 * reading, and takes samples one call at a time. Profile and header queries go to the same object
 * through QueryInterface, so they concern the content that is open at that moment.
 */
#pragma once
// The synchronous reader: one COM object that is also the open content's profile and header info.

#include "platform/wmf/ComObject.h"
#include "platform/wmf/MediaReader.h"
#include "platform/wmf/WmInterfaces.h"

#include <memory>

namespace wmf {

// Each interface brings an IUnknown base of its own, so a conversion to IUnknown* has to go
// through one of them. The single set of overrides serves all three.
class SyncReader final : public IWMSyncReader, public IWMProfile, public IWMHeaderInfo, private RefCount {
 public:
  SyncReader();

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return addRef(); }
  ULONG Release() override { return release(); }

  // IWMSyncReader
  HRESULT OpenStream(IStream* pStream) override;
  HRESULT Close() override;
  HRESULT SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) override;
  HRESULT SetRangeByFrame(WORD wStreamNum, QWORD qwFrameNumber, LONGLONG cFramesToRead) override;
  HRESULT GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime, QWORD* pcnsDuration,
                        DWORD* pdwFlags, DWORD* pdwOutputNum, WORD* pwStreamNum) override;
  HRESULT SetStreamsSelected(WORD cStreamCount, WORD* pwStreamNumbers, WMT_STREAM_SELECTION* pSelections) override;
  HRESULT SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) override;
  HRESULT GetOutputCount(DWORD* pcOutputs) override;
  HRESULT GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) override;

  // IWMProfile
  HRESULT GetStreamCount(DWORD* pcStreams) override;
  HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) override;

  // IWMHeaderInfo
  HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                             WORD* pcbLength) override;

 private:
  // Private, so neither a local variable nor a delete from outside compiles; holders let go
  // through Release.
  ~SyncReader() override = default;

  std::unique_ptr<MediaReader> content_;  // none until OpenStream, and again after Close
};

}  // namespace wmf
