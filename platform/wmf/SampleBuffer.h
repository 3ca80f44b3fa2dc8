#pragma once
// INSSBuffer over the bytes of one delivered sample: decoded data the reader made, or a stored
// packet handed out as it is.

#include "platform/wmf/ComObject.h"
#include "platform/wmf/WmInterfaces.h"

#include <vector>

struct AVPacket;

namespace wmf {

class SampleBuffer final : public INSSBuffer, private RefCount {
 public:
  explicit SampleBuffer(std::vector<BYTE> bytes);
  // Takes over the packet's data reference and leaves the packet blank.
  explicit SampleBuffer(AVPacket* packet);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return addRef(); }
  ULONG Release() override { return release(); }
  HRESULT GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) override;

 private:
  ~SampleBuffer() override;

  std::vector<BYTE> bytes_;
  AVPacket* packet_ = nullptr;
};

}  // namespace wmf
