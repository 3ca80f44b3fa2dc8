/*
 * Reference-counted snapshots of a stream's identity and an output's media type. Each holds its
 * own copy of the data, so it stays usable after the reader closes its content.
 */
#pragma once
// The small objects the reader hands out about its streams and outputs.

#include "platform/wmf/ComObject.h"
#include "platform/wmf/OutputFormat.h"
#include "platform/wmf/WmInterfaces.h"

namespace wmf {

class StreamConfig final : public IWMStreamConfig, private RefCount {
 public:
  StreamConfig(WORD number, const GUID& type) : number_(number), type_(type) {}

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return addRef(); }
  ULONG Release() override { return release(); }
  HRESULT GetStreamType(GUID* pguidStreamType) override;
  HRESULT GetStreamNumber(WORD* pwStreamNum) override;

 private:
  // Private, so outside code can neither delete the object nor place it on the stack; its lifetime
  // runs through AddRef and Release.
  ~StreamConfig() override = default;

  WORD number_;
  GUID type_;
};

class OutputProps final : public IWMOutputMediaProps, private RefCount {
 public:
  // Taken by value and moved, so the format vector is copied at most once.
  explicit OutputProps(OutputMediaType type) : type_(std::move(type)) {}

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return addRef(); }
  ULONG Release() override { return release(); }
  HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) override;

 private:
  ~OutputProps() override = default;

  OutputMediaType type_;
};

}  // namespace wmf
