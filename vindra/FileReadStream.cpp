/*
 * Serves a regular file's bytes to COM callers through one descriptor, which Open sets and Read,
 * Seek and Stat use. Without a successful Open the handle is -1 and their system calls fail. The
 * descriptor's own offset is the stream position, so a Read moves on from wherever the last Seek
 * or Read ended. Descriptor and object end separately: CloseFile ends the first at once, the last
 * Release ends the second.
 */
#include "vindra/FileReadStream.h"

#include "platform/com/Win32Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vindra {

FileReadStream::~FileReadStream() { CloseFile(); }

// An earlier file is closed first, so a failed Open leaves the stream with no file rather than the
// old one.
HRESULT FileReadStream::Open(const char* fileName) {
  CloseFile();
  // Non-blocking, so that a named pipe without a writer is refused instead of hanging the open.
  const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return HresultFromLastError();
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before the close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
  }
  // A read-only open of a folder succeeds on POSIX systems, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  // The flag was needed only for the open itself; if the flags cannot be read it stays set and the
  // open still succeeds.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fileHandle_ = fd;
  return S_OK;
}

// Resetting the handle makes a second call harmless, which matters because the destructor calls
// this again.
void FileReadStream::CloseFile() {
  if (fileHandle_ != INVALID_HANDLE_VALUE) {
    ::close(fileHandle_);
    fileHandle_ = INVALID_HANDLE_VALUE;
  }
}

HRESULT FileReadStream::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IStream) {
    *ppvObject = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG FileReadStream::AddRef() { return static_cast<ULONG>(refCount_.fetch_add(1) + 1); }

ULONG FileReadStream::Release() {
  // fetch_sub gives the count before the subtraction. Testing that result, not a second load, lets
  // exactly one thread see zero and delete.
  if (refCount_.fetch_sub(1) - 1 == 0) {
    delete this;
    return 0;
  }
  return 0xBAD;
}

// Loops over short reads. With 100 bytes left and cb 4096, the first pass gets 100, the next gets
// 0 and ends the loop: S_OK with a count of 100, so the caller sees the end by the count. A
// failure also reports the bytes read before it.
HRESULT FileReadStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  ULONG total = 0;
  auto* target = static_cast<unsigned char*>(pv);
  // A disk file gives everything asked for unless the end comes first.
  while (total < cb) {
    const ssize_t got = ::read(fileHandle_, target + total, cb - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (pcbRead) *pcbRead = total;
      return HresultFromLastError();
    }
    if (got == 0) break;
    total += static_cast<ULONG>(got);
  }
  if (pcbRead) *pcbRead = total;
  return S_OK;
}

HRESULT FileReadStream::Write(const void*, ULONG, ULONG*) { return E_NOTIMPL; }

HRESULT FileReadStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  int whence;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: whence = SEEK_SET; break;
    case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
    case STREAM_SEEK_END: whence = SEEK_END; break;
    default: return E_INVALIDARG;
  }
  // Only the low 32 bits of the move count, taken as signed: 0xFFFFFFFC moves back 4 bytes.
  const auto distance = static_cast<std::int32_t>(static_cast<DWORD>(dlibMove.QuadPart & 0xFFFFFFFF));
  const off_t position = ::lseek(fileHandle_, distance, whence);
  if (position < 0) {
    // Only a move before the start is left to fail with EINVAL.
    if (errno == EINVAL) return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
    return HresultFromLastError();
  }
  if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(position) & 0xFFFFFFFFu;
  return S_OK;
}

HRESULT FileReadStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

HRESULT FileReadStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT FileReadStream::Commit(DWORD) { return E_NOTIMPL; }

HRESULT FileReadStream::Revert() { return E_NOTIMPL; }

HRESULT FileReadStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT FileReadStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT FileReadStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  // Only the form without a name is served, so the caller gets no name string to free.
  if (!pstatstg || grfStatFlag != STATFLAG_NONAME) return E_INVALIDARG;
  struct stat info {};
  if (::fstat(fileHandle_, &info) != 0) return HresultFromLastError();
  std::memset(pstatstg, 0, sizeof *pstatstg);
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(info.st_size) & 0xFFFFFFFFu;
  return S_OK;
}

HRESULT FileReadStream::Clone(IStream**) { return E_NOTIMPL; }

}  // namespace vindra
