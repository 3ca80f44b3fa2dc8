#pragma once
// A read-only IStream over a file descriptor, through which the media runtime reads the file the
// library opened itself. Positions and sizes are 32-bit: the stream serves files below 2 GiB.

#include "platform/com/Stream.h"

#include <atomic>

namespace vindra {

inline constexpr int INVALID_HANDLE_VALUE = -1;

class FileReadStream final : public IStream {
 public:
  // The creator holds the first reference.
  FileReadStream() = default;

  // Opens an existing file for reading. A file that cannot be opened gives HRESULT_FROM_WIN32 of
  // the error; a name that is not a regular file (a device, a pipe) gives E_FAIL and leaves no
  // descriptor open. A folder is refused as on Windows, with access denied.
  HRESULT Open(const char* fileName);
  // Closes the file (when open); the object stays usable for Release.
  void CloseFile();

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  // Returns 0 when the object is gone, else 0xBAD rather than the count.
  ULONG Release() override;

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

  int fileHandle() const { return fileHandle_; }

 private:
  ~FileReadStream();

  int fileHandle_ = INVALID_HANDLE_VALUE;
  std::atomic<LONG> refCount_{1};
};

}  // namespace vindra
