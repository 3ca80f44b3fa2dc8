// The sample callback on its own: what it writes, when it reports, how it stops.
#include "tests/wma/WmaTestSupport.h"
#include "velmo/wma/wmaexmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velmo {
namespace {

struct Report {
  uint64_t done;
  uint64_t total;
};

// Gives each test a fresh conversion state that writes to a real file and records its progress
// reports in reports_. A test sets onReport to act inside a report, by asking for a stop or by
// throwing.
class WriteSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.filePath("samples.raw");
    fd_ =
        open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd_, 0);
    WmaConversionState& state = ConversionState();
    // The state outlives a single test, so counts, errors and stop flags of an earlier one must
    // not carry over.
    state = WmaConversionState{};
    state.DecodeOutput = fd_;
    state.DecodeProgress = &ForwardDecodeProgress;
    state.ExpectedPcmBytes = 5000;
    state.ThreadProgress = [this](uint64_t done, uint64_t total, const void*, int, bool& cancel) {
      reports_.push_back({done, total});
      if (onReport) onReport(cancel);
    };
  }
  void TearDown() override {
    // Drops the callback that captured this fixture before the fixture is destroyed.
    ConversionState() = WmaConversionState{};
    // TearDown also runs after a failed open in SetUp, when fd_ is negative.
    if (fd_ >= 0) close(fd_);
  }
  QByteArray Written() {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  QString path_;
  int fd_ = -1;
  std::vector<Report> reports_;
  std::function<void(bool&)> onReport;
};

TEST_F(WriteSamples, ReportsAfterEverySixteenthCallWithHalfTheBytesWritten) {
  std::vector<uint8_t> bytes(10);
  // 100 calls hold six full groups of 16, and the last four calls bring no report. Each call
  // writes its own number, so the first and last bytes of the file also show the order.
  for (int call = 1; call <= 100; ++call) {
    bytes.assign(10, uint8_t(call));
    ASSERT_EQ(WriteWmaSamples(bytes.data(), 10), 0) << call;
  }
  ASSERT_EQ(reports_.size(), 6u);
  for (size_t i = 0; i < reports_.size(); ++i) {
    // The first report is 160 bytes halved to 80, the sixth 960 halved to 480.
    EXPECT_EQ(reports_[i].done, (i + 1) * 16 * 10 / 2);
    EXPECT_EQ(reports_[i].total, 5000u);
  }
  const QByteArray written = Written();
  ASSERT_EQ(written.size(), 1000);
  EXPECT_EQ(uint8_t(written[0]), 1);
  EXPECT_EQ(uint8_t(written[999]), 100);
  EXPECT_EQ(ConversionState().DecodedBytes, 1000u);
}

TEST_F(WriteSamples, TheClosingNullCallWritesNothingAndStillCounts) {
  const uint8_t bytes[10] = {};
  for (int call = 1; call <= 15; ++call) ASSERT_EQ(WriteWmaSamples(bytes, 10), 0);
  // This is the sixteenth call, so it brings the report: 150 bytes written, halved to 75.
  EXPECT_EQ(WriteWmaSamples(nullptr, 0), 0);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].done, 75u);
  EXPECT_EQ(Written().size(), 150);
}

TEST_F(WriteSamples, AStopRequestEndsTheReadingAtTheReport) {
  onReport = [](bool& cancel) { cancel = true; };
  const uint8_t bytes[10] = {};
  for (int call = 1; call <= 15; ++call) ASSERT_EQ(WriteWmaSamples(bytes, 10), 0);
  EXPECT_EQ(WriteWmaSamples(bytes, 10), 1);
  EXPECT_EQ(reports_.size(), 2u);  // the report, then once more after the stop
  EXPECT_TRUE(ConversionState().StopRequested);
}

TEST_F(WriteSamples, AFailedWriteStopsTheReadingAndKeepsItsReason) {
  close(fd_);
  // Every write to this device fails with ENOSPC. The new descriptor goes into fd_ so that
  // TearDown closes it.
  fd_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd_, 0);
  ConversionState().DecodeOutput = fd_;
  const uint8_t bytes[10] = {};
  EXPECT_EQ(WriteWmaSamples(bytes, 10), 1);
  EXPECT_EQ(ConversionState().WriteError, ENOSPC);
  EXPECT_EQ(ConversionState().DecodedBytes, 0u);
  EXPECT_EQ(WriteWmaSamples(bytes, 10), 1);  // nothing more is written once a write failed
  EXPECT_TRUE(reports_.empty());
}

TEST_F(WriteSamples, AnErrorOfTheProgressMethodNeverCrossesTheLibrary) {
  onReport = [](bool&) { throw std::runtime_error("display failed"); };
  const uint8_t bytes[10] = {};
  int result = 0;
  // The sixteenth call makes the report that throws; the exception must come back as result 1 and
  // a stored CallbackError.
  for (int call = 1; call <= 16; ++call) result = WriteWmaSamples(bytes, 10);
  EXPECT_EQ(result, 1);
  // Rethrowing a null exception pointer is undefined, so the test ends here when none was stored.
  ASSERT_TRUE(ConversionState().CallbackError);
  EXPECT_THROW(std::rethrow_exception(ConversionState().CallbackError), std::runtime_error);
}

}  // namespace
}  // namespace velmo
