/*
 * Translates between errno values and Win32 numbers by scanning one table from the top in either
 * direction. Several values share a counterpart, so a round trip can change the value: EPERM
 * becomes 5, and 5 comes back as EACCES.
 */
#include "platform/com/Win32Error.h"

#include "platform/com/HResult.h"

#include <cerrno>
#include <iterator>

namespace {

struct ErrnoPair {
  int errnoValue;
  DWORD win32;
};

// Read both ways: the first row for a value wins, so the usual meaning is listed first.
constexpr ErrnoPair kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOMEM, ERROR_OUTOFMEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EEXIST, ERROR_FILE_EXISTS},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_SEEK_ON_DEVICE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {EIO, ERROR_IO_DEVICE},
    {ECANCELED, ERROR_CANCELLED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EDQUOT, ERROR_NOT_ENOUGH_QUOTA},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOTTY, ERROR_INVALID_FUNCTION},
};

}  // namespace

// ENOMEM has two rows and yields 8, the first; the row with 14 serves only the opposite direction.
DWORD Win32ErrorFromErrno(int errnoValue) {
  for (const ErrnoPair& pair : kErrnoTable)
    if (pair.errnoValue == errnoValue) return pair.win32;
  return ERROR_GEN_FAILURE;
}

// Both 8 and 14 give ENOMEM here.
int ErrnoFromWin32Error(DWORD error) {
  for (const ErrnoPair& pair : kErrnoTable)
    if (pair.win32 == error) return pair.errnoValue;
  // ERROR_SUCCESS also gives 0, through its own row, so the result alone does not tell success
  // from an unknown number.
  return 0;
}

// Call it straight after the failed call, since a later library call may change errno.
DWORD GetLastError() { return Win32ErrorFromErrno(errno); }

// Even with errno at 0 the result is a failure, 0x80070000.
HRESULT HresultFromLastError() { return HRESULT_FROM_WIN32(GetLastError()); }
