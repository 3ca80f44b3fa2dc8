/*
 * Turns a result code into text in up to three lookups. A failure of the Win32 facility is reduced
 * to its low 16 bits and looked up first among the numbers without an errno, then through
 * ErrnoFromWin32Error and strerror_r. Whatever is still unanswered, and every code of another
 * kind, is compared as a whole HRESULT with the COM and media table.
 */
#include "platform/com/ErrorText.h"

#include "platform/com/HResult.h"
#include "platform/com/NsError.h"
#include "platform/com/Win32Error.h"

#include <cstring>

namespace {

struct CodeText {
  HRESULT code;
  const char* text;
};

// E_OUTOFMEMORY and E_INVALIDARG need no row here: they are Win32 failures 14 and 87, which the
// errno route answers as ENOMEM and EINVAL.
constexpr CodeText kComTexts[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "The operation completed, with a false result."},
    {E_NOTIMPL, "Not implemented."},
    {E_NOINTERFACE, "No such interface supported."},
    {E_POINTER, "Invalid pointer."},
    {E_ABORT, "Operation aborted."},
    {E_FAIL, "Unspecified error."},
    {E_UNEXPECTED, "Catastrophic failure."},
    {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {NS_E_INVALID_REQUEST, "The request is not valid in the current state."},
    {NS_E_INVALID_DATA, "The content is damaged: its data cannot be read."},
    {ASF_E_BUFFERTOOSMALL, "The buffer is too small."},
    {ASF_E_NOTFOUND, "The object was not found."},
    {NS_E_INVALID_INPUT_FORMAT, "The format of the content is not supported."},
    {NS_E_AUDIO_CODEC_NOT_INSTALLED, "The audio codec of the content is not installed."},
    {NS_E_AUDIO_CODEC_ERROR, "The audio codec cannot decode the content."},
    {NS_E_VIDEO_CODEC_NOT_INSTALLED, "The video codec of the content is not installed."},
    {NS_E_VIDEO_CODEC_ERROR, "The video codec cannot decode the content."},
    {NS_E_NO_MORE_SAMPLES, "No more samples in the current range."},
};

// Win32 numbers that have no errno of their own.
struct Win32Text {
  DWORD error;
  const char* text;
};

constexpr Win32Text kWin32Texts[] = {
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The file name, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
};

}  // namespace

std::string ComErrorText(HRESULT hr) {
  // Both tests matter: 0x80070002 is a failure with facility 7 and goes on as error 2, while
  // 0x00070002 has the same facility but is a success code and must not get an error's text.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32 && FAILED(hr)) {
    const DWORD error = HRESULT_CODE(hr);
    for (const Win32Text& entry : kWin32Texts)
      if (entry.error == error) return entry.text;
    // Zero means there is no errno for the number, so strerror's text for 0, a success message, is
    // never returned for a failure such as 0x80070000.
    if (const int errnoValue = ErrnoFromWin32Error(error); errnoValue != 0) {
      // The buffer may go out of scope at the return, because the result is copied into the
      // std::string first.
      char buffer[256];
      // The GNU strerror_r returns the text, which may or may not be in the buffer.
      return strerror_r(errnoValue, buffer, sizeof buffer);
    }
  }
  for (const CodeText& entry : kComTexts)
    if (entry.code == hr) return entry.text;
  return {};
}
