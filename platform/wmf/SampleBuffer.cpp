/*
 * Holds a sample's bytes in one of two stores, a vector or an FFmpeg packet; a non-null packet_
 * decides which one is handed out.
 */
#include "platform/wmf/SampleBuffer.h"

#include <new>

extern "C" {
#include <libavcodec/packet.h>
}

namespace wmf {

SampleBuffer::SampleBuffer(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

SampleBuffer::SampleBuffer(AVPacket* packet) : packet_(av_packet_alloc()) {
  if (!packet_) throw std::bad_alloc();
  av_packet_move_ref(packet_, packet);
}

// Freeing a null packet does nothing, so buffers over a vector need no separate case.
SampleBuffer::~SampleBuffer() { av_packet_free(&packet_); }

HRESULT SampleBuffer::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_INSSBuffer) {
    *ppvObject = static_cast<INSSBuffer*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

// Lends a pointer into the object's own storage, valid only while the caller keeps a reference.
HRESULT SampleBuffer::GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) {
  if (!ppdwBuffer || !pdwLength) return E_POINTER;
  if (packet_) {
    *ppdwBuffer = packet_->data;
    *pdwLength = static_cast<DWORD>(packet_->size);
  } else {
    *ppdwBuffer = bytes_.data();
    *pdwLength = static_cast<DWORD>(bytes_.size());
  }
  return S_OK;
}

}  // namespace wmf
