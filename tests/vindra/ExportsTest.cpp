// The library through its nine exports, bound by name as the program binds them.

#include "tests/support/WmaFixtures.h"
#include "tests/vindra/VindraLibrary.h"

#include "platform/com/HResult.h"
#include "platform/com/NsError.h"
#include "platform/com/Win32Error.h"
#include "platform/wmf/WmTypes.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace velmo::test {
namespace {

// Open takes a byte string, so the path is converted with the encoding Qt uses for file names.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::u16string Utf16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// TearDown calls DeInit after each test, also when an assertion ended it early, so an open file is
// not carried into the next one. Many tests call DeInit themselves, so a second call in a row has
// to be harmless.
class VindraExports : public ::testing::Test {
 protected:
  const Vindra& v = Library();
  void TearDown() override { v.DeInit(); }

  // Init and Open, each expected to succeed.
  void OpenFile(const QString& path) {
    // SUCCEEDED and not S_OK, because Init answers S_FALSE on a thread that is already
    // initialised. A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(SUCCEEDED(v.Init()));
    ASSERT_EQ(v.Open(Local(path).c_str()), S_OK) << Local(path);
  }

  // Only for files whose format block is the plain 18 bytes. The six-channel and video files give
  // larger blocks and are read with their own buffers.
  WAVEFORMATEX Format() {
    WAVEFORMATEX format{};
    std::uint32_t size = sizeof format;
    EXPECT_EQ(v.GetOutputParams(reinterpret_cast<std::uint8_t*>(&format), &size), S_OK);
    EXPECT_EQ(size, 18u);
    return format;
  }

  // The value counts units of 100 nanoseconds, which is why callers divide by 1e7: 25,000,000 is
  // 2.5 seconds.
  std::uint64_t Duration() {
    std::uint64_t value = 0;
    std::uint16_t size = sizeof value;
    EXPECT_EQ(v.GetHeaderAttr(u"Duration", reinterpret_cast<std::uint8_t*>(&value), &size), S_OK);
    EXPECT_EQ(size, 8u);
    return value;
  }
};

// Runs the calls in their normal order: Init, Open, the format, a header attribute, the samples,
// Close, DeInit.
TEST_F(VindraExports, FullSequenceOnAStereoFile) {
  const QString path = TaggedStereoWma();
  EXPECT_TRUE(SUCCEEDED(v.Init()));
  EXPECT_EQ(v.Open(Local(path).c_str()), S_OK);

  std::uint8_t block[18];
  std::uint32_t size = sizeof block;
  ASSERT_EQ(v.GetOutputParams(block, &size), S_OK);
  EXPECT_EQ(size, 18u);
  WAVEFORMATEX format;
  // Copied out of the byte block instead of cast, so the block needs no particular alignment.
  std::memcpy(&format, block, sizeof format);
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  // 44,100 frames of two 16-bit samples make 176,400 bytes a second.
  EXPECT_EQ(format.nAvgBytesPerSec, 44100u * 4);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.cbSize, 0);

  EXPECT_NEAR(Duration() / 1e7, ProbeDuration(path), 0.001);

  // Callback() is static and takes no recorder, so the recorder has to be constructed before
  // ReadSamples is called.
  SampleRecorder recorder;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  const QByteArray expected = FfmpegPcm(path);
  // Requires more than two seconds of audio (352,800 bytes), so that the comparison below cannot
  // pass on two empty or very short results.
  ASSERT_GT(expected.size(), 44100 * 4 * 2);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not all the bytes.
  EXPECT_TRUE(recorder.bytes == expected) << recorder.bytes.size() << " bytes against " << expected.size();
  ASSERT_GE(recorder.calls.size(), 2u);
  // The end of the stream is told by one last call with null data and length 0. No earlier call
  // may look like it.
  EXPECT_TRUE(recorder.calls.back().nullData);
  EXPECT_EQ(recorder.calls.back().length, 0u);
  for (std::size_t i = 0; i + 1 < recorder.calls.size(); ++i) EXPECT_FALSE(recorder.calls[i].nullData) << i;

  EXPECT_EQ(v.Close(), S_OK);
  EXPECT_EQ(v.DeInit(), 0);
}

struct ToneCase {
  int sampleRate;
  int channels;
};

void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.sampleRate << " Hz, " << c.channels << " channels"; }

// The fixture already derives from ::testing::Test, so the parameter is added with
// WithParamInterface. TestWithParam would bring in a second Test base.
class VindraToneFormats : public VindraExports, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(VindraToneFormats, FormatAndSamplesMatchTheFile) {
  const auto [rate, channels] = GetParam();
  const QString path = ToneWma(rate, channels, 1.5);
  OpenFile(path);
  const WAVEFORMATEX format = Format();
  EXPECT_EQ(format.nChannels, channels);
  EXPECT_EQ(format.nSamplesPerSec, static_cast<DWORD>(rate));
  EXPECT_EQ(format.wBitsPerSample, 16);
  // Two bytes for each 16-bit sample: 2 for mono and 4 for stereo.
  EXPECT_EQ(format.nBlockAlign, 2 * channels);
  SampleRecorder recorder;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  EXPECT_TRUE(recorder.bytes == FfmpegPcm(path)) << recorder.bytes.size();
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, VindraToneFormats,
                         ::testing::Values(ToneCase{8000, 1}, ToneCase{11025, 2}, ToneCase{16000, 1},
                                           ToneCase{22050, 2}, ToneCase{32000, 1}, ToneCase{44100, 1},
                                           ToneCase{48000, 2}),
                         [](const auto& info) {
                           // Gives names such as 8000HzMono. GoogleTest allows only letters,
                           // digits and underscores here, so the text of PrintTo would not do.
                           return std::to_string(info.param.sampleRate) + "Hz" +
                                  (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

TEST_F(VindraExports, RefusesWebAddressesAndEmptyNames) {
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  // The letters "http" at the start are enough in any mix of case, even with nothing after them.
  // An empty and a null name get the same answer.
  for (const char* name : {"http://example.com/a.wma", "HTTP://EXAMPLE.COM/A.WMA", "hTtPs://example.com/a.wma",
                           "http", "", static_cast<const char*>(nullptr)})
    EXPECT_EQ(v.Open(name), E_INVALIDARG) << (name ? name : "(null)");
}

TEST_F(VindraExports, RefusesALocalFileWhoseNameBeginsWithHttpWithoutOpeningIt) {
  QTemporaryDir dir;
  const QString local = dir.filePath("HttpSong.wma");
  // A copy of a file that opens elsewhere in these tests, so the refusal can only come from its
  // name.
  ASSERT_TRUE(QFile::copy(TaggedStereoWma(), local));
  const QString previous = QDir::currentPath();
  // The name has to be passed as a relative one: an absolute path would not begin with "Http".
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  EXPECT_EQ(v.Open("HttpSong.wma"), E_INVALIDARG);
  EXPECT_EQ(OpenDescriptorsOf(Local(local)), 0);
  // The current directory belongs to the whole process, so it is put back before the temporary
  // folder is removed and other tests run.
  QDir::setCurrent(previous);
}

// Counterpart of the refusals above: only the beginning of the name is looked at, not a folder
// further along the path.
TEST_F(VindraExports, OpensAPathWithAFolderNamedHttp) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("http"));
  const QString path = dir.filePath("http/song.wma");
  ASSERT_TRUE(QFile::copy(TaggedStereoWma(), path));
  OpenFile(path);
  EXPECT_EQ(Format().nSamplesPerSec, 44100u);
}

TEST_F(VindraExports, FilesThatCannotBeOpened) {
  QTemporaryDir dir;
  const std::string fifo = Local(dir.filePath("pipe"));
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // so here. A plain blocking open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const QString wav = dir.filePath("sound.wav");
  // A well-formed sound file of the wrong container, so it can be opened as a file and is refused
  // for its format.
  WriteWav(wav, 44100, 2, 0.2);
  const struct {
    std::string name;
    HRESULT expected;
  } cases[] = {
      {Local(dir.filePath("missing.wma")), static_cast<HRESULT>(0x80070002u)},
      {Local(dir.filePath("no/such/folder.wma")), static_cast<HRESULT>(0x80070002u)},
      {"/dev/null", E_FAIL},
      {fifo, E_FAIL},  // refused at once, not waiting for a writer
      {Local(dir.path()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {Local(wav), NS_E_INVALID_INPUT_FORMAT},  // not ASF: the runtime refuses it
  };
  for (const auto& c : cases) {
    const int before = OpenDescriptorsOf(c.name);  // the test process may hold /dev/null itself
    ASSERT_TRUE(SUCCEEDED(v.Init()));
    EXPECT_EQ(v.Open(c.name.c_str()), c.expected) << c.name;
    // The count below is taken after DeInit, so it covers everything that the failed Open may have
    // left behind.
    v.DeInit();
    EXPECT_EQ(OpenDescriptorsOf(c.name), before) << c.name;
  }
}

TEST_F(VindraExports, SetParamsRefusesAnEndNotAfterTheStart) {
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  // Equal start and end are refused as well as reversed ones.
  EXPECT_EQ(v.SetParams(5, 5, 0, 1, 1, 0), E_INVALIDARG);
  EXPECT_EQ(v.SetParams(6, 5, 0, 1, 1, 0), E_INVALIDARG);
  // An end of 0 is no position but means "to the end of the file", so it is accepted with a start
  // of 5.
  EXPECT_EQ(v.SetParams(5, 0, 0, 1, 1, 0), S_OK);
  EXPECT_EQ(v.SetParams(0, 0, 0, 1, 1, 0), S_OK);
  // The largest 32-bit value is accepted as an end after 0, so the comparison must be unsigned. No
  // file is open in this test: the range can be set right after Init.
  EXPECT_EQ(v.SetParams(0, 0xFFFFFFFFu, 0, 1, 1, 0), S_OK);
}

// Start and end are milliseconds, and an end of 0 stands for the end of the file.
struct RangeCase {
  const char* name;
  std::uint32_t start;
  std::uint32_t end;
  std::int32_t byFrame;  // no video stream: the range stays in milliseconds
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.start << " to " << c.end << " ms"; }

class VindraRanges : public VindraExports, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(VindraRanges, GiveExactlyThatSliceOfTheWholeDecode) {
  const RangeCase c = GetParam();
  const QString path = TaggedStereoWma();
  OpenFile(path);
  ASSERT_EQ(v.SetParams(c.start, c.end, 0, 1, 1, c.byFrame), S_OK);
  SampleRecorder recorder;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  const QByteArray whole = FfmpegPcm(path);
  // Milliseconds become whole frames and then bytes. For 1500: 1500 * 44100 / 1000 = 66,150
  // frames, times 4 gives byte 264,600. Multiplying by 4 last keeps the cut on a frame boundary.
  const qsizetype from = qsizetype(c.start) * 44100 / 1000 * 4;
  // From 1000 to 2000 that is 44,100 frames or 176,400 bytes. With an end of 0 it is all that
  // remains after the start.
  const qsizetype length = c.end == 0 ? whole.size() - from : qsizetype(c.end - c.start) * 44100 / 1000 * 4;
  EXPECT_EQ(recorder.bytes.size(), length);
  EXPECT_TRUE(recorder.bytes == whole.mid(from, length));
}

// FrameRangeWithoutVideo repeats OneSecond with byFrame set, and the same formula must hold for
// it.
INSTANTIATE_TEST_SUITE_P(Milliseconds, VindraRanges,
                         ::testing::Values(RangeCase{"Whole", 0, 0, 0}, RangeCase{"OneSecond", 1000, 2000, 0},
                                           RangeCase{"FromTheMiddleToTheEnd", 1500, 0, 0},
                                           RangeCase{"FrameRangeWithoutVideo", 1000, 2000, 1},
                                           RangeCase{"FirstTenthOfASecond", 0, 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VindraExports, ARefusedSetParamsKeepsTheEarlierOnes) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  ASSERT_EQ(v.SetParams(1000, 2000, 0, 1, 1, 0), S_OK);
  // The refused call also passes 0 where the accepted one passed 1, so parts of it taken over by
  // mistake could change what is read.
  ASSERT_EQ(v.SetParams(6, 5, 0, 0, 0, 0), E_INVALIDARG);
  SampleRecorder recorder;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  EXPECT_EQ(recorder.bytes.size(), 44100 * 4);
}

TEST_F(VindraExports, ReadingAgainStartsOverAtTheRange) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  SampleRecorder first;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  // Kept as a copy to serve as the reference for both later reads.
  const QByteArray whole = first.bytes;
  {
    SampleRecorder again;
    EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
    EXPECT_TRUE(again.bytes == whole);
  }
  // A new range applies to the next read without opening the file again.
  ASSERT_EQ(v.SetParams(2000, 0, 0, 1, 1, 0), S_OK);
  SampleRecorder tail;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  // 2000 ms are 88,200 frames, so the tail begins at byte 352,800.
  EXPECT_TRUE(tail.bytes == whole.mid(88200 * 4));
}

TEST_F(VindraExports, ACallbackThatAnswersOneStopsAtOnce) {
  OpenFile(TaggedStereoWma());
  SampleRecorder recorder;
  recorder.answer = [](std::size_t) { return 1; };
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  // Stopping also leaves out the final call with null data: the one call recorded still carries
  // samples.
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_FALSE(recorder.calls[0].nullData);
}

TEST_F(VindraExports, StoppingLaterKeepsWhatCameBefore) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  SampleRecorder recorder;
  // Calls are counted from 0, so answering 1 to number 3 makes four calls in all.
  recorder.answer = [](std::size_t call) { return call == 3 ? 1 : 0; };
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  EXPECT_EQ(recorder.calls.size(), 4u);
  // What was delivered before the stop must be an unbroken beginning of the full decode.
  EXPECT_TRUE(FfmpegPcm(path).startsWith(recorder.bytes));
}

TEST_F(VindraExports, OtherAnswersDoNotStop) {
  const QString path = TaggedStereoWma();
  // Of the answers tried in these tests only 1 stops the reading; 2 and -1 are treated like 0.
  for (const std::int32_t answer : {2, 0, -1}) {
    OpenFile(path);
    SampleRecorder recorder;
    recorder.answer = [answer](std::size_t) { return answer; };
    EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK) << answer;
    EXPECT_TRUE(recorder.bytes == FfmpegPcm(path)) << answer;
    EXPECT_TRUE(recorder.calls.back().nullData) << answer;
    // Lets the next round begin from a fresh Init with no file open.
    v.DeInit();
  }
}

TEST_F(VindraExports, OutputParamsWithoutRoomGiveTheSizeOnly) {
  OpenFile(TaggedStereoWma());
  // With a null buffer the incoming capacity is ignored and the call succeeds, so it serves to ask
  // for the size.
  for (const std::uint32_t capacity : {0u, 4u, 18u, 1000u}) {
    std::uint32_t size = capacity;
    EXPECT_EQ(v.GetOutputParams(nullptr, &size), S_OK);
    EXPECT_EQ(size, 18u);
  }
}

TEST_F(VindraExports, OutputParamsCopyAtMostTheCapacity) {
  // The six-channel file's block is a WAVEFORMATEXTENSIBLE; the video file's last output is the video.
  const struct {
    QString path;
    std::uint32_t fullSize;
  } cases[] = {{SixChannelPcmAsf(), 40}, {VideoWmv(), 88}};
  for (const auto& c : cases) {
    OpenFile(c.path);
    std::uint8_t whole[128];
    std::uint32_t size = sizeof whole;
    ASSERT_EQ(v.GetOutputParams(whole, &size), S_OK);
    ASSERT_EQ(size, c.fullSize);
    std::uint8_t part[64];
    // The fill value shows up any write past the given capacity: bytes 18 to 63 must still hold
    // it.
    std::memset(part, 0xEE, sizeof part);
    size = 18;
    ASSERT_EQ(v.GetOutputParams(part, &size), S_OK);
    // The size comes back as the full 40 or 88 although only 18 bytes were copied, which tells the
    // caller that the block was cut. Header attributes behave differently: they are not copied in
    // part.
    EXPECT_EQ(size, c.fullSize);
    EXPECT_EQ(std::memcmp(part, whole, 18), 0);
    for (std::size_t i = 18; i < sizeof part; ++i) ASSERT_EQ(part[i], 0xEE) << i;
    v.DeInit();
  }
}

TEST_F(VindraExports, SixChannelFormatBlockDescribesTheExtensibleLayout) {
  OpenFile(SixChannelPcmAsf());
  WAVEFORMATEXTENSIBLE format{};
  std::uint32_t size = sizeof format;
  ASSERT_EQ(v.GetOutputParams(reinterpret_cast<std::uint8_t*>(&format), &size), S_OK);
  EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(format.Format.nChannels, 6);
  EXPECT_EQ(format.Format.nSamplesPerSec, 48000u);
  EXPECT_EQ(format.Format.wBitsPerSample, 16);
  // The bytes that follow the 18-byte base structure: 18 + 22 = 40, the full size seen in the test
  // above.
  EXPECT_EQ(format.Format.cbSize, 22);
  EXPECT_EQ(format.dwChannelMask, 0x3Fu);  // front left, right, centre, low frequency, back left, right
  SampleRecorder recorder;
  EXPECT_EQ(v.ReadSamples(SampleRecorder::Callback()), S_OK);
  EXPECT_TRUE(recorder.bytes == FfmpegPcm(SixChannelPcmAsf()));
}

TEST_F(VindraExports, HeaderAttributes) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  EXPECT_NEAR(Duration() / 1e7, ProbeDuration(path), 0.001);

  const std::u16string title = Utf16(kTaggedTitle);
  std::uint8_t value[256];
  std::uint16_t size = sizeof value;
  ASSERT_EQ(v.GetHeaderAttr(u"Title", value, &size), S_OK);
  // The length is in bytes and includes the terminating zero, two bytes for each UTF-16 unit.
  ASSERT_EQ(size, (title.size() + 1) * 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), title);

  // The call overwrites the size with the attribute's length, so the room has to be stated again
  // before each call.
  size = sizeof value;
  ASSERT_EQ(v.GetHeaderAttr(u"Author", value, &size), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), Utf16(kTaggedAuthor));

  size = sizeof value;
  EXPECT_TRUE(FAILED(v.GetHeaderAttr(u"WM/NoSuchAttribute", value, &size)));
  EXPECT_TRUE(FAILED(v.GetHeaderAttr(u"duration", value, &size)));  // names match exactly
}

TEST_F(VindraExports, HeaderAttributeLargerThanTheRoomIsNotCopied) {
  OpenFile(TaggedStereoWma());
  std::uint8_t value[8];
  std::memset(value, 0xEE, sizeof value);
  std::uint16_t size = sizeof value;
  // Too little room is an error here, while GetOutputParams copies what fits and succeeds. The
  // size still reports what is needed.
  EXPECT_EQ(v.GetHeaderAttr(u"Title", value, &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, (Utf16(kTaggedTitle).size() + 1) * 2);
  for (const std::uint8_t byte : value) EXPECT_EQ(byte, 0xEE);

  std::uint16_t needed = 0;
  // A null buffer asks only for the length and succeeds even with a stated room of 0.
  EXPECT_EQ(v.GetHeaderAttr(u"Duration", nullptr, &needed), S_OK);
  EXPECT_EQ(needed, 8);
}

TEST_F(VindraExports, CloseRightAfterInit) {
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  EXPECT_EQ(v.Close(), S_OK);
  // Closing without an open file, and closing twice, both succeed.
  EXPECT_EQ(v.Close(), S_OK);
}

TEST_F(VindraExports, GetStreamNumbersIsZeroInEveryState) {
  EXPECT_EQ(v.GetStreamNumbers(), 0);
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  EXPECT_EQ(v.GetStreamNumbers(), 0);
  ASSERT_EQ(v.Open(Local(TaggedStereoWma()).c_str()), S_OK);
  EXPECT_EQ(v.GetStreamNumbers(), 0);
  ASSERT_EQ(v.Close(), S_OK);
  EXPECT_EQ(v.GetStreamNumbers(), 0);
  v.DeInit();
  EXPECT_EQ(v.GetStreamNumbers(), 0);
}

TEST_F(VindraExports, TheFileStaysOpenUntilCloseAndDeInit) {
  const std::string path = Local(TaggedStereoWma());
  OpenFile(TaggedStereoWma());
  EXPECT_EQ(OpenDescriptorsOf(path), 1);
  // Close ends the use of the file but not its descriptor. Code that needs the file released has
  // to call DeInit.
  ASSERT_EQ(v.Close(), S_OK);
  EXPECT_EQ(OpenDescriptorsOf(path), 1);  // the stream and its file go with the reader object
  v.DeInit();
  EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

TEST_F(VindraExports, DeInitWithoutCloseReleasesTheOpenFile) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("song.wma");
  ASSERT_TRUE(QFile::copy(TaggedStereoWma(), copy));
  OpenFile(copy);
  // DeInit alone must do all the releasing, since Close is left out on purpose.
  EXPECT_EQ(v.DeInit(), 0);
  EXPECT_EQ(OpenDescriptorsOf(Local(copy)), 0);
  EXPECT_TRUE(QFile::remove(copy));
}

TEST_F(VindraExports, InitReportsTheComInitialisationOfTheThread) {
  // COM initialisation is counted for each thread, so a new thread gives a known start whatever
  // earlier tests did on the main one.
  std::thread([this] {
    EXPECT_EQ(v.Init(), S_OK);
    EXPECT_EQ(v.DeInit(), 0);
    EXPECT_EQ(v.Init(), S_OK);  // DeInit ended the initialisation
    // No DeInit came in between, so the thread is still initialised and the answer is S_FALSE,
    // which is a success code.
    EXPECT_EQ(v.Init(), S_FALSE);
    EXPECT_EQ(v.DeInit(), 0);
  }).join();
}

TEST_F(VindraExports, ASecondInitReleasesTheFirstReader) {
  const std::string path = Local(TaggedStereoWma());
  // On a thread of its own: the second initialisation stays open on it.
  std::thread([&] {
    EXPECT_EQ(v.Init(), S_OK);
    ASSERT_EQ(v.Open(path.c_str()), S_OK);
    ASSERT_EQ(OpenDescriptorsOf(path), 1);
    EXPECT_EQ(v.Init(), S_FALSE);
    // The second Init drops the first reader and with it the file, although neither Close nor
    // DeInit was called.
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
    EXPECT_EQ(v.Open(path.c_str()), S_OK);
    v.DeInit();
  }).join();
}

TEST_F(VindraExports, CallsWithoutInitFailWithoutHarm) {
  std::uint32_t size = 18;
  std::uint16_t length = 8;
  // Before Init each of these calls must return a failure code instead of crashing. Close is the
  // exception and reports success.
  EXPECT_TRUE(FAILED(v.Open(Local(TaggedStereoWma()).c_str())));
  EXPECT_TRUE(FAILED(v.GetOutputParams(nullptr, &size)));
  EXPECT_TRUE(FAILED(v.GetHeaderAttr(u"Duration", nullptr, &length)));
  EXPECT_TRUE(FAILED(v.ReadSamples(SampleRecorder::Callback())));
  EXPECT_TRUE(FAILED(v.SetParams(0, 0, 0, 1, 1, 0)));
  EXPECT_EQ(v.Close(), S_OK);
  ASSERT_TRUE(SUCCEEDED(v.Init()));
  ASSERT_EQ(v.Open(Local(TaggedStereoWma()).c_str()), S_OK);
  // From here a file is open, so E_POINTER comes from the null argument and not from the missing
  // state.
  EXPECT_EQ(v.ReadSamples(nullptr), E_POINTER);
  EXPECT_EQ(v.GetOutputParams(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(v.GetHeaderAttr(nullptr, nullptr, &length), E_POINTER);
  EXPECT_EQ(v.DeInit(), 0);
}

TEST_F(VindraExports, CallsAfterCloseFailWithoutHarm) {
  OpenFile(TaggedStereoWma());
  ASSERT_EQ(v.Close(), S_OK);
  std::uint32_t size = 18;
  std::uint16_t length = 8;
  EXPECT_TRUE(FAILED(v.GetOutputParams(nullptr, &size)));
  EXPECT_TRUE(FAILED(v.GetHeaderAttr(u"Duration", nullptr, &length)));
  EXPECT_TRUE(FAILED(v.ReadSamples(SampleRecorder::Callback())));
  // The range belongs to the initialised reader and not to the open file, so it can still be set
  // after Close, while the calls that need a file fail.
  EXPECT_EQ(v.SetParams(0, 0, 0, 1, 1, 0), S_OK);
}

}  // namespace
}  // namespace velmo::test
