// EncodePcmFile on files of raw samples behind a 44-byte WAV header, as the WMA conversion writes.
#include "tests/engine/encode/EncodeFixtures.h"
#include "lame_enc/lame_enc.h"
#include "tests/support/Mp3Inspect.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/MP3export.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Owns a descriptor for one scope, so it is closed even when the encode under test throws.
class Fd {
 public:
  // The 0644 matters only when flags hold O_CREAT. A failed open leaves -1, which the destructor
  // skips.
  Fd(const QString& path, int flags) : fd_(::open(QFile::encodeName(path).constData(), flags, 0644)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct PcmOutcome {
  bool result = false;
  QString failure;
  off_t inputPosition = -1;
};

class EncodePcmFileTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString input = dir.filePath("decoded.pcm");
  QString mp3 = dir.filePath("out.mp3");

  // The inner scope closes both descriptors before the tag is written by path. If EncodePcmFile
  // throws, the tag step is skipped and the exception reaches the test.
  PcmOutcome Encode(const EncoderSettings& settings, ProgressLog* progress = nullptr) {
    PcmOutcome outcome;
    {
      Fd in(input, O_RDONLY);
      Fd out(mp3, O_WRONLY | O_CREAT | O_TRUNC);
      EXPECT_GE(in.get(), 0);
      const velmo::EncodeOutcome end =
          EncodePcmFile(in.get(), out.get(), settings, progress ? progress->event() : TEncodeProgressEvent{});
      outcome.result = end.isCompleted();
      outcome.failure = end.reason;
      // The offset belongs to the open descriptor, so this shows how far the encoder read and must
      // be taken before the scope ends.
      outcome.inputPosition = ::lseek(in.get(), 0, SEEK_CUR);
    }
    // As the encoder thread does once the file is closed.
    beWriteVBRHeader(QFile::encodeName(mp3).constData());
    return outcome;
  }

  // The settings are fixed to ones that work with a good file, so the exception has to come from
  // the contents of input. The message must match exactly.
  void ExpectFailure(const QString& message) {
    try {
      Encode(CbrSettings(44100));
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
};

// Header channels and requested mode vary separately. frameMode is the channel mode field of an
// MPEG header: 0 stereo, 1 joint stereo, 3 mono.
struct LayoutCase {
  const char* name;
  int channels;  // in the header
  int rate;
  int32_t mode;
  int frameMode;
};
// gtest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class EncodePcmFileLayoutTest : public EncodePcmFileTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(EncodePcmFileLayoutTest, HeaderChannelsDecideTheLayout) {
  const LayoutCase& c = GetParam();
  const int64_t frames = 2 * c.rate;
  WritePcmInput(input, c.channels, c.rate, frames);
  const PcmOutcome outcome = Encode(CbrSettings(uint32_t(c.rate), c.mode));
  ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
  ExpectValidMp3(mp3);
  ExpectDurationOf(mp3, frames, c.rate);
  // The loop binds to a member of the temporary scan, which keeps the whole scan alive until the
  // loop ends.
  for (const Mp3Frame& f : ScanMp3(mp3).frames) ASSERT_EQ(f.channelMode, c.frameMode);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EncodePcmFileLayoutTest,
    testing::Values(LayoutCase{"stereo", 2, 44100, BE_MP3_MODE_STEREO, 0},
                    LayoutCase{"mono_into_stereo", 1, 44100, BE_MP3_MODE_STEREO, 0},
                    LayoutCase{"stereo_into_mono", 2, 48000, BE_MP3_MODE_MONO, 3},
                    LayoutCase{"mono", 1, 22050, BE_MP3_MODE_MONO, 3},
                    LayoutCase{"six_channels_joint", 6, 48000, BE_MP3_MODE_JSTEREO, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncodePcmFileTest, HeaderOnlyIsAnEmptySource) {
  // No frames means a data size of 0 behind an otherwise normal header. That counts as a completed
  // encode, not as a read error.
  WritePcmInput(input, 2, 44100, 0);
  ProgressLog progress;
  const PcmOutcome outcome = Encode(CbrSettings(44100), &progress);
  EXPECT_TRUE(outcome.result);
  EXPECT_TRUE(progress.calls.empty());
}

TEST_F(EncodePcmFileTest, StopAtTheFirstReport) {
  // 200 chunks of 1152 frames, so the report after chunk 128 comes well before the end and the
  // stop has something to cut off.
  WritePcmInput(input, 2, 44100, 200 * 1152);
  ProgressLog progress;
  progress.cancelAt = 1;
  Fd in(input, O_RDONLY);
  Fd out(mp3, O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_EQ(EncodePcmFile(in.get(), out.get(), CbrSettings(44100), progress.event()).end, velmo::EncodeOutcome::Stopped);
  ASSERT_EQ(progress.calls.size(), 1u);
  EXPECT_EQ(progress.calls[0].done, 128u * 1152 * 4);
  EXPECT_EQ(progress.calls[0].total, 200u * 1152 * 4);
  // The callback's input argument is a pointer, so the routine passes the descriptor number cast
  // to one.
  EXPECT_EQ(progress.calls[0].input, reinterpret_cast<const void*>(intptr_t{in.get()}));
  EXPECT_EQ(progress.calls[0].output, out.get());
  // Byte counts in the reports leave out the header, but the file offset includes it: 44 + 589824
  // = 589868.
  EXPECT_EQ(::lseek(in.get(), 0, SEEK_CUR), 44 + 128 * 1152 * 4);
  ExpectValidMp3(mp3);
  ExpectDurationOf(mp3, 128 * 1152, 44100);
}

TEST_F(EncodePcmFileTest, RefusedSettingsReadNothing) {
  WritePcmInput(input, 2, 44100, 44100);
  const PcmOutcome outcome = Encode(CbrSettings(900000));
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.failure, "Unsupported sample rate: 900000 Hz");
  // Offset 0 means that not even the header was read before the settings were refused.
  EXPECT_EQ(outcome.inputPosition, 0);
  EXPECT_EQ(QFileInfo(mp3).size(), 0);
}

struct BadInputCase {
  const char* name;
  QByteArray contents;
};
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class EncodePcmFileBadInputTest : public EncodePcmFileTest, public testing::WithParamInterface<BadInputCase> {};

TEST_P(EncodePcmFileBadInputTest, RaisesErreurDeLecture) {
  QFile f(input);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(GetParam().contents);
  // Closing flushes QFile's buffer; Encode opens the same path through its own descriptor.
  f.close();
  ExpectFailure("Erreur de lecture");
}

// Returns a valid small file with some header bytes overwritten, so the changed field is the sole
// reason to reject it. Offset 22 holds the channel count and 34 the bits per sample.
QByteArray HeaderWith(int at, QByteArray bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("h");
  WritePcmInput(path, 2, 44100, 100);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll().replace(at, bytes.size(), bytes);
}

// The byte arrays are given explicit lengths because they hold zero bytes, where a C string would
// end. The last case stores 00 E8 little-endian, which is 0xE800 or 59392 channels.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EncodePcmFileBadInputTest,
    testing::Values(BadInputCase{"shorter_than_the_header", QByteArray("RIFF\0\0\0\0WAVE", 12)},
                    BadInputCase{"not_a_wav_header", QByteArray(2000, 'x')},
                    BadInputCase{"no_channels", HeaderWith(22, QByteArray(2, '\0'))},
                    BadInputCase{"eight_bit_samples", HeaderWith(34, QByteArray("\x08\x00", 2))},
                    BadInputCase{"more_channels_than_any_source", HeaderWith(22, QByteArray("\x00\xe8", 2))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncodePcmFileTest, UnreadableInputRaisesErreurDeLecture) {
  // A folder can be opened read-only, but read() on it fails, which gives a real I/O error rather
  // than an early end of file.
  Fd folder(dir.path(), O_RDONLY | O_DIRECTORY);
  Fd out(mp3, O_WRONLY | O_CREAT | O_TRUNC);
  try {
    EncodePcmFile(folder.get(), out.get(), CbrSettings(44100), {});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Erreur de lecture");
  }
}

TEST_F(EncodePcmFileTest, FullDiskRaisesErreurDEcriture) {
  WritePcmInput(input, 2, 44100, 44100);
  Fd in(input, O_RDONLY);
  // /dev/full opens normally and then fails writes with "no space left", so the error arises
  // inside the encode and not at the open.
  Fd full("/dev/full", O_WRONLY);
  try {
    EncodePcmFile(in.get(), full.get(), CbrSettings(44100), {});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), QString::fromUtf8("Erreur d'écriture"));
  }
}

}  // namespace
}  // namespace velmo::test
