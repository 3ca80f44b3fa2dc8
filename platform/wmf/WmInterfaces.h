#pragma once
// The media runtime's synchronous reader and the interfaces it hands out, with exactly the
// operations that the WMA reader library uses, and the entry point that creates a reader.

#include "platform/com/Stream.h"
#include "platform/wmf/WmGuids.h"
#include "platform/wmf/WmTypes.h"

// A sample: the runtime's own buffer, valid until the sample is released.
struct INSSBuffer : IUnknown {
  virtual HRESULT GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) = 0;

 protected:
  ~INSSBuffer() = default;
};

struct IWMOutputMediaProps : IUnknown {
  // With pType null, *pcbType receives the size that a call with a buffer needs: the structure
  // followed by its format block.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) = 0;

 protected:
  ~IWMOutputMediaProps() = default;
};

struct IWMStreamConfig : IUnknown {
  virtual HRESULT GetStreamType(GUID* pguidStreamType) = 0;
  virtual HRESULT GetStreamNumber(WORD* pwStreamNum) = 0;

 protected:
  ~IWMStreamConfig() = default;
};

struct IWMProfile : IUnknown {
  virtual HRESULT GetStreamCount(DWORD* pcStreams) = 0;
  virtual HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;

 protected:
  ~IWMProfile() = default;
};

struct IWMHeaderInfo : IUnknown {
  // Stream number 0 asks for a file-level attribute. With pValue null, *pcbLength receives the
  // value's size; with a buffer, *pcbLength is its capacity on entry and the value's size on return.
  virtual HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType,
                                     BYTE* pValue, WORD* pcbLength) = 0;

 protected:
  ~IWMHeaderInfo() = default;
};

struct IWMSyncReader : IUnknown {
  // Reads the content only through the stream, which it holds until Close.
  virtual HRESULT OpenStream(IStream* pStream) = 0;
  virtual HRESULT Close() = 0;
  // Start and duration in 100-ns units; a duration of 0 reads to the end.
  virtual HRESULT SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) = 0;
  // Frames of a video stream, counted from 0; a count of 0 reads to the end.
  virtual HRESULT SetRangeByFrame(WORD wStreamNum, QWORD qwFrameNumber, LONGLONG cFramesToRead) = 0;
  // Stream number 0 takes the next sample of any selected stream; NS_E_NO_MORE_SAMPLES after the last.
  virtual HRESULT GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime,
                                QWORD* pcnsDuration, DWORD* pdwFlags, DWORD* pdwOutputNum,
                                WORD* pwStreamNum) = 0;
  virtual HRESULT SetStreamsSelected(WORD cStreamCount, WORD* pwStreamNumbers,
                                     WMT_STREAM_SELECTION* pSelections) = 0;
  virtual HRESULT SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) = 0;
  virtual HRESULT GetOutputCount(DWORD* pcOutputs) = 0;
  virtual HRESULT GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) = 0;

 protected:
  ~IWMSyncReader() = default;
};

extern "C" HRESULT WMCreateSyncReader(IUnknown* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader);
