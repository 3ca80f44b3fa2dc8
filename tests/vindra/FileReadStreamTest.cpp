/*
 * Tests a read-only COM stream over a file: reading, seeking, Stat, reference counting, refused
 * calls and failed opens. The fixture writes a 1000-byte file of known content, opens one stream
 * on it for each test and gives up its reference afterwards. Tests share that stream's position
 * and reference count between their own steps, so the order of calls inside a test matters. The
 * FileReadStreamOpen tests make their own streams, because most of them expect Open to fail.
 */
#include "vindra/FileReadStream.h"

#include "platform/com/ComPtr.h"
#include "platform/com/Win32Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace vindra {
namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

class FileReadStreamTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 1000;

  // Byte i holds the low 8 bits of i * 7, so a value tells where it was read: offset 3 gives 21
  // and offset 10 gives 70. If an assertion fails here the test body is skipped but TearDown still
  // runs.
  void SetUp() override {
    path_ = Local(dir_.filePath("data.bin"));
    QFile file(QString::fromStdString(path_));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes(kSize, 0);
    for (int i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(i * 7);
    file.write(bytes);
    // QFile buffers writes, so the file is closed before the stream opens it and looks at its
    // size.
    file.close();
    stream_ = new FileReadStream();
    ASSERT_EQ(stream_->Open(path_.c_str()), S_OK);
  }
  void TearDown() override {
    // Null when SetUp stopped early or when the test itself dropped the last reference.
    if (stream_) stream_->Release();
  }

  // A zero move from the current place reports the position without changing it. The all-ones
  // start value exposes a Seek that succeeds without writing its result.
  ULONGLONG Position() {
    ULARGE_INTEGER position{~0ull};
    EXPECT_EQ(stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position), S_OK);
    return position.QuadPart;
  }

  QTemporaryDir dir_;
  std::string path_;
  FileReadStream* stream_ = nullptr;
};

TEST_F(FileReadStreamTest, ReadsTheFileAndShortReadsAtTheEnd) {
  BYTE buffer[kSize + 100];
  ULONG read = 12345;
  EXPECT_EQ(stream_->Read(buffer, 10, &read), S_OK);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(buffer[3], BYTE(21));
  // Asks for 1100 bytes with 990 left: a short read is still S_OK, and only the count shows it.
  // The next read, at the end, is S_OK with a count of 0.
  EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(read, ULONG(kSize - 10));
  EXPECT_EQ(buffer[0], BYTE(70));
  EXPECT_EQ(stream_->Read(buffer, 10, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream_->Read(buffer, 0, nullptr), S_OK);
}

TEST_F(FileReadStreamTest, ReadAfterClosingTheFileFails) {
  stream_->CloseFile();
  EXPECT_EQ(stream_->fileHandle(), INVALID_HANDLE_VALUE);
  BYTE buffer[4];
  ULONG read = 0;
  EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &read), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  STATSTG stat{};
  EXPECT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
}

TEST_F(FileReadStreamTest, SeekOrigins) {
  // The rows run in order on one stream, so each relative move starts where the row before ended:
  // 10, then 5 more gives 15, then 3 back gives 12. The last row shows that a position beyond the
  // end is accepted.
  const struct {
    LONGLONG move;
    DWORD origin;
    ULONGLONG expected;
  } cases[] = {
      {10, STREAM_SEEK_SET, 10},
      {5, STREAM_SEEK_CUR, 15},
      {-3, STREAM_SEEK_CUR, 12},
      {0, STREAM_SEEK_END, kSize},
      {-4, STREAM_SEEK_END, kSize - 4},
      {0x100000005ll, STREAM_SEEK_SET, 5},   // only the low 32 bits move
      {0xFFFFFFFFll, STREAM_SEEK_CUR, 4},    // ... read as a signed distance
      {kSize + 50, STREAM_SEEK_SET, kSize + 50},
  };
  for (const auto& c : cases) {
    ULARGE_INTEGER position{~0ull};
    EXPECT_EQ(stream_->Seek(LARGE_INTEGER{c.move}, c.origin, &position), S_OK) << c.move << " from " << c.origin;
    EXPECT_EQ(position.QuadPart, c.expected) << c.move << " from " << c.origin;
  }
  EXPECT_EQ(stream_->Seek(LARGE_INTEGER{7}, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(Position(), 7u);
}

TEST_F(FileReadStreamTest, SeekRefusesOtherOriginsAndMovesBeforeTheStart) {
  ASSERT_EQ(stream_->Seek(LARGE_INTEGER{20}, STREAM_SEEK_SET, nullptr), S_OK);
  // The marker 99 must survive, since a refused origin leaves the caller's result unwritten.
  ULARGE_INTEGER position{99};
  EXPECT_EQ(stream_->Seek(LARGE_INTEGER{0}, 3, &position), E_INVALIDARG);
  EXPECT_EQ(position.QuadPart, 99u);
  EXPECT_EQ(Position(), 20u);
  // 30 back from 20 would be -10; the refusal leaves the position at 20.
  EXPECT_EQ(stream_->Seek(LARGE_INTEGER{-30}, STREAM_SEEK_CUR, nullptr), HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(Position(), 20u);
}

TEST_F(FileReadStreamTest, StatGivesTypeAndSizeWithoutAName) {
  STATSTG stat;
  // Filled with junk so that the memcmp below proves Stat clears every field it does not set, not
  // just the ones checked by name.
  std::memset(&stat, 0xAA, sizeof stat);
  ASSERT_EQ(stream_->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, ULONGLONG(kSize));
  EXPECT_EQ(stat.pwcsName, nullptr);
  STATSTG zeroed{};
  zeroed.type = STGTY_STREAM;
  zeroed.cbSize.QuadPart = kSize;
  EXPECT_EQ(std::memcmp(&stat, &zeroed, sizeof stat), 0);
}

TEST_F(FileReadStreamTest, StatRefusesANullRecordAndOtherFlags) {
  STATSTG stat{};
  EXPECT_EQ(stream_->Stat(nullptr, STATFLAG_NONAME), E_INVALIDARG);
  EXPECT_EQ(stream_->Stat(&stat, STATFLAG_DEFAULT), E_INVALIDARG);
  EXPECT_EQ(stream_->Stat(&stat, STATFLAG_NOOPEN), E_INVALIDARG);
}

TEST_F(FileReadStreamTest, WritingAndTheRestAreNotImplemented) {
  const ULARGE_INTEGER any{1};
  ULONG written = 0;
  IStream* clone = nullptr;
  EXPECT_EQ(stream_->Write("x", 1, &written), E_NOTIMPL);
  EXPECT_EQ(stream_->SetSize(any), E_NOTIMPL);
  EXPECT_EQ(stream_->CopyTo(nullptr, any, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream_->Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream_->Revert(), E_NOTIMPL);
  EXPECT_EQ(stream_->LockRegion(any, any, 0), E_NOTIMPL);
  EXPECT_EQ(stream_->UnlockRegion(any, any, 0), E_NOTIMPL);
  EXPECT_EQ(stream_->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
}

TEST_F(FileReadStreamTest, QueryInterfaceHandsOutTheStreamForItsTwoIdentifiers) {
  for (const IID& iid : {IID_IUnknown, IID_IStream}) {
    void* out = nullptr;
    ASSERT_EQ(stream_->QueryInterface(iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStream*>(stream_));
    // One reference from new, one from the query and this one make 3. The two releases bring it
    // back to 1, so the second identifier starts from the same count.
    EXPECT_EQ(stream_->AddRef(), 3u);  // the query added one
    stream_->Release();
    stream_->Release();
  }
}

TEST_F(FileReadStreamTest, QueryInterfaceRefusesOtherIdentifiers) {
  const IID other{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  for (const IID& iid : {IID_ISequentialStream, other}) {
    // Starts non-null to show that a refusal clears the result. ISequentialStream is refused
    // although IStream derives from it.
    void* out = stream_;
    EXPECT_EQ(stream_->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(stream_->AddRef(), 2u);  // unchanged by the refusals
  stream_->Release();
}

TEST_F(FileReadStreamTest, ReleaseReturnsBadUntilTheLastReference) {
  EXPECT_EQ(stream_->AddRef(), 2u);
  EXPECT_EQ(stream_->AddRef(), 3u);
  // 0xBAD and 2989 are the same number, so Release does not report how many references remain;
  // only the last one returns 0.
  EXPECT_EQ(stream_->Release(), 0xBADu);
  EXPECT_EQ(stream_->Release(), 2989u);
  EXPECT_EQ(stream_->Release(), 0u);
  // The object is gone, so TearDown must not release it again.
  stream_ = nullptr;
}

TEST(FileReadStreamOpen, RefusesWhatIsNotARegularFile) {
  QTemporaryDir dir;
  const std::string fifo = Local(dir.filePath("pipe"));
  // A plain blocking open of a pipe with no writer would wait forever, so this case also shows
  // that Open returns.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string name;
    HRESULT expected;
  } cases[] = {
      {Local(dir.filePath("missing")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"/dev/null", E_FAIL},
      {fifo, E_FAIL},
      {Local(dir.path()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {Local(dir.filePath("missing/below")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const auto& c : cases) {
    auto* stream = new FileReadStream();
    EXPECT_EQ(stream->Open(c.name.c_str()), c.expected) << c.name;
    EXPECT_EQ(stream->fileHandle(), INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(stream->Release(), 0u);
  }
}

// Here the parent exists but is not a directory, which gives a different code from the missing
// parent in the test above.
TEST(FileReadStreamOpen, NameBelowARegularFileIsAPathError) {
  QTemporaryDir dir;
  QFile file(dir.filePath("plain"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  auto* stream = new FileReadStream();
  EXPECT_EQ(stream->Open(Local(dir.filePath("plain/below")).c_str()), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  stream->Release();
}

}  // namespace
}  // namespace vindra
