/*
 * Checks error numbers, error texts, GUIDs, thread initialisation and reference ownership in the
 * COM layer. An errno becomes a Win32 number, the number an HRESULT and the HRESULT a text, and
 * the first tests follow that path step by step. Initialisation is counted per thread, so those
 * tests run in threads of their own and close what they opened. The ownership test watches objects
 * that delete themselves at their last release.
 */
#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorText.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/NsError.h"
#include "platform/com/Win32Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

TEST(ComHResult, Win32ErrorsBecomeFailuresOfFacility7) {
  // HRESULT is signed, so a failure is negative; the cast allows comparison with the usual
  // hexadecimal form. Error 2 fills the low word of 0x80070000 and gives 0x80070002.
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), 0x80070002u);
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 0x80070005u);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), E_OUTOFMEMORY);
  // Only the low 16 bits of the error number are kept.
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(0x12345u)), 0x80072345u);
  // Even "no error" reads as a failure: a failed call never turns into success.
  EXPECT_TRUE(FAILED(HRESULT_FROM_WIN32(0)));
}

TEST(ComHResult, SignDecidesSuccess) {
  EXPECT_TRUE(SUCCEEDED(S_OK));
  // S_FALSE is a success other than S_OK, so success must be tested by sign and not by comparing
  // with S_OK.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(FAILED(NS_E_NO_MORE_SAMPLES));
  EXPECT_EQ(static_cast<DWORD>(NS_E_NO_MORE_SAMPLES), 0xC00D0BCFu);
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<DWORD>(E_OUTOFMEMORY), 0x8007000Eu);
}

// Several errno values share one number: EACCES, EPERM and EISDIR all become 5, so the way back
// cannot recover which one it was.
TEST(ComWin32Error, ErrnoMapsToTheWindowsNumbers) {
  const struct {
    int errnoValue;
    DWORD win32;
  } cases[] = {
      {0, 0},          {ENOENT, 2},  {ENOTDIR, 3},  {EMFILE, 4},    {EACCES, 5},   {EPERM, 5},
      {EISDIR, 5},     {EBADF, 6},   {ENOMEM, 8},   {EROFS, 19},    {EEXIST, 80},  {EINVAL, 87},
      {EPIPE, 109},    {ENOSPC, 112}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EIO, 1117},
      {EHOSTDOWN, 31},  // no counterpart: a general failure
  };
  for (const auto& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.errnoValue), c.win32) << std::strerror(c.errnoValue);
}

// The value is taken from errno at the time of the call, so nothing that may set errno should run
// between the failure and the question.
TEST(ComWin32Error, LastErrorReadsErrno) {
  errno = ENOENT;
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  errno = EACCES;
  EXPECT_EQ(HresultFromLastError(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

// The text comes from strerror after mapping back to errno. E_INVALIDARG and E_OUTOFMEMORY take
// the same way because they equal wrapped Win32 errors.
TEST(ComErrorTexts, Win32CodesGetTheSystemsTextOfTheirErrno) {
  EXPECT_EQ(ComErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), std::strerror(ENOENT));
  EXPECT_EQ(ComErrorText(E_INVALIDARG), std::strerror(EINVAL));
  EXPECT_EQ(ComErrorText(E_OUTOFMEMORY), std::strerror(ENOMEM));
  EXPECT_EQ(ComErrorText(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), std::strerror(EACCES));
}

TEST(ComErrorTexts, KnownCodesHaveTextAndUnknownOnesNone) {
  EXPECT_EQ(ComErrorText(E_FAIL), "Unspecified error.");
  EXPECT_EQ(ComErrorText(E_NOTIMPL), "Not implemented.");
  EXPECT_FALSE(ComErrorText(NS_E_NO_MORE_SAMPLES).empty());
  EXPECT_FALSE(ComErrorText(NS_E_INVALID_INPUT_FORMAT).empty());
  EXPECT_FALSE(ComErrorText(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)).empty());
  // An unknown code gives an empty text, so a caller that needs words must supply its own.
  EXPECT_EQ(ComErrorText(static_cast<HRESULT>(0x8BADF00Du)), "");
}

TEST(ComGuid, ComparesAllSixteenBytes) {
  GUID other = IID_IStream;
  EXPECT_TRUE(IsEqualGUID(other, IID_IStream));
  // One bit in the very last byte, to catch a comparison that stops early.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(other == IID_IStream);
  other = IID_IStream;
  other.Data1 = 0;
  EXPECT_TRUE(other == IID_IUnknown);  // they differ only in the first field
  EXPECT_FALSE(IID_IUnknown == IID_IStream);
}

TEST(ComApartment, FirstInitOnAThreadIsOkThenFalseUntilBalanced) {
  // A new thread starts with no initialisation, whatever ran earlier on the test's own thread.
  std::thread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE counts as well and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // still one initialisation open
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  }).join();
}

TEST(ComApartment, EachThreadHasItsOwn) {
  std::thread([] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Runs while the outer thread is still initialised, and gets S_OK all the same.
    std::thread([] {
      EXPECT_EQ(CoInitialize(nullptr), S_OK);
      CoUninitialize();
    }).join();
    CoUninitialize();
  }).join();
}

TEST(ComApartment, AnotherModelOnTheSameThreadFails) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The refused call is not counted, so two calls to CoUninitialize balance the two that
    // succeeded. After that the thread may choose the other model.
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  }).join();
}

TEST(ComApartment, ReservedArgumentMustBeNull) {
  std::thread([] {
    int reserved = 0;
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // the refused call counted for nothing
    CoUninitialize();
  }).join();
}

// Counts its references; gone at zero.
class Counted final : public IUnknown {
 public:
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // Kept in a local because count_ is gone once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Private, so the object can end only through Release.
  ~Counted() { --*alive_; }
  int* alive_;
  // Starts with the creator's reference, which adopt takes over without adding one.
  ULONG count_ = 1;
};

TEST(ComPtrOwnership, ReleasesItsReferenceOnEveryWayOut) {
  int alive = 0;
  {
    ComPtr<IUnknown> held = ComPtr<IUnknown>::adopt(new Counted(&alive));
    // The move leaves held empty, so the two pointers release the object once between them.
    ComPtr<IUnknown> moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
  ComPtr<IUnknown> slot = ComPtr<IUnknown>::adopt(new Counted(&alive));
  *slot.put() = new Counted(&alive);  // put() drops the old reference first
  EXPECT_EQ(alive, 1);
  // Hands the reference over without releasing it; from here the raw pointer owes the Release.
  IUnknown* raw = slot.detach();
  EXPECT_EQ(alive, 1);
  raw->Release();
  EXPECT_EQ(alive, 0);
}

}  // namespace
