/*
 * Tests the reader made by WMCreateSyncReader on ASF files: what it refuses, how it describes
 * streams and outputs, which samples it delivers and how a read ends. A typical test opens a file
 * through a FileReadStream, may choose streams, a range or compressed reading, then calls
 * GetNextSample until it no longer gives S_OK, and compares the result with ffmpeg or ffprobe on
 * the same file. The fixture shares one reader and one stream reference between its helpers. An
 * open reader refuses another OpenStream, so tests that go through several files make a new reader
 * and release the old stream before each OpenFile.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/NsError.h"
#include "platform/wmf/WmInterfaces.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WmaFixtures.h"
#include "vindra/FileReadStream.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace velmo::test {
namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// One delivered sample, with its bytes copied out so that they outlive the reader's buffer. Times
// and durations are in units of 100 ns.
struct ReadSample {
  QByteArray bytes;
  QWORD time;
  QWORD duration;
  DWORD flags;
  DWORD output;
  WORD stream;
};

class WmfSyncReader : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK); }
  void TearDown() override {
    // The reader goes first because it may still hold and use the stream; after that the fixture
    // gives up its own reference.
    reader_.reset();
    if (stream_) stream_->Release();
  }

  // Overwrites stream_ without releasing it, so a test that opens a second file must release the
  // old one beforehand. A failed ASSERT here leaves only this helper, and the test itself runs on.
  void OpenFile(const QString& path) {
    stream_ = new vindra::FileReadStream();
    ASSERT_EQ(stream_->Open(Local(path).c_str()), S_OK);
    ASSERT_EQ(reader_->OpenStream(stream_), S_OK);
  }

  // The stream's count of references: AddRef's answer less the one it adds.
  ULONG StreamReferences() {
    const ULONG count = stream_->AddRef() - 1;
    stream_->Release();
    return count;
  }

  // Every sample up to the end, which must be NS_E_NO_MORE_SAMPLES.
  std::vector<ReadSample> ReadAll(WORD onlyStream = 0) {
    // With onlyStream 0 the samples of all selected streams arrive mixed; a stream number, counted
    // from 1, limits the read to that stream.
    std::vector<ReadSample> samples;
    for (;;) {
      ComPtr<INSSBuffer> buffer;
      ReadSample sample{};
      const HRESULT hr = reader_->GetNextSample(onlyStream, buffer.put(), &sample.time, &sample.duration,
                                                &sample.flags, &sample.output, &sample.stream);
      if (hr == NS_E_NO_MORE_SAMPLES) {
        EXPECT_FALSE(buffer);
        return samples;
      }
      EXPECT_EQ(hr, S_OK);
      // Any other failure has been recorded by the line above; returning here keeps a reader that
      // fails again and again from looping forever.
      if (FAILED(hr)) return samples;
      BYTE* data = nullptr;
      DWORD length = 0;
      EXPECT_EQ(buffer->GetBufferAndLength(&data, &length), S_OK);
      // This constructor copies the data, which is needed because buffer is released at the end of
      // each turn.
      sample.bytes = QByteArray(reinterpret_cast<const char*>(data), length);
      samples.push_back(sample);
    }
  }

  // Stream 0 joins everything in order of delivery. To compare one stream of a mixed read with a
  // decode of that stream, its number must be given.
  static QByteArray Joined(const std::vector<ReadSample>& samples, WORD stream = 0) {
    QByteArray all;
    for (const ReadSample& s : samples)
      if (stream == 0 || s.stream == stream) all += s.bytes;
    return all;
  }

  // Asks twice, first with a null pointer for the size and then for the data. The format block
  // lies in the same buffer, right behind the structure, and pbFormat points to it. The returned
  // vector must therefore stay alive while the type is used, and a copy of it would still point
  // into the first one.
  std::vector<BYTE> MediaType(DWORD output) {
    ComPtr<IWMOutputMediaProps> props;
    EXPECT_EQ(reader_->GetOutputProps(output, props.put()), S_OK);
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> buffer(size + 7);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    EXPECT_EQ(props->GetMediaType(type, &size), S_OK);
    EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + type->cbFormat);
    EXPECT_EQ(type->pbFormat, buffer.data() + sizeof(WM_MEDIA_TYPE));
    return buffer;
  }

  // Reads a file-level attribute of fixed size, such as a QWORD. The length that comes back must
  // equal the size of T, so an attribute of another width fails even if it fits.
  template <class T>
  T Attribute(const char16_t* name, WMT_ATTR_DATATYPE expectedType) {
    ComPtr<IWMHeaderInfo> info;
    EXPECT_EQ(reader_->QueryInterface(IID_IWMHeaderInfo, info.putVoid()), S_OK);
    WORD streamNumber = 0;
    WMT_ATTR_DATATYPE type{};
    T value{};
    WORD length = sizeof value;
    EXPECT_EQ(info->GetAttributeByName(&streamNumber, name, &type, reinterpret_cast<BYTE*>(&value), &length), S_OK);
    EXPECT_EQ(type, expectedType);
    EXPECT_EQ(length, sizeof value);
    return value;
  }

  // Reads a string attribute in two calls, the first with a null buffer to learn its length in
  // bytes. If that call fails, the text "(missing)" is returned, so a test can compare absence
  // like any other value.
  std::u16string TextAttribute(const char16_t* name) {
    ComPtr<IWMHeaderInfo> info;
    EXPECT_EQ(reader_->QueryInterface(IID_IWMHeaderInfo, info.putVoid()), S_OK);
    WORD streamNumber = 0;
    WMT_ATTR_DATATYPE type{};
    WORD length = 0;
    if (FAILED(info->GetAttributeByName(&streamNumber, name, &type, nullptr, &length))) return u"(missing)";
    EXPECT_EQ(type, WMT_TYPE_STRING);
    std::vector<BYTE> value(length);
    EXPECT_EQ(info->GetAttributeByName(&streamNumber, name, &type, value.data(), &length), S_OK);
    EXPECT_GE(length, 2);
    EXPECT_EQ(length % 2, 0);
    // The length counts bytes and includes the two-byte terminator: a five-letter text is reported
    // as 12 bytes, and 12 / 2 - 1 gives 5 characters.
    std::u16string text(length / 2 - 1, u'\0');
    std::memcpy(text.data(), value.data(), text.size() * 2);
    EXPECT_EQ(value[length - 1] | value[length - 2], 0);  // terminated
    return text;
  }

  ComPtr<IWMSyncReader> reader_;
  // A plain pointer that owns one reference, the one that came with new; TearDown or the test
  // itself releases it.
  vindra::FileReadStream* stream_ = nullptr;
};

TEST_F(WmfSyncReader, RefusesContentThatIsNotAsf) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("sound.wav");
  WriteWav(wav, 44100, 2, 0.2);
  QFile text(dir.filePath("text.wma"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(QByteArray(5000, 'x'));
  text.close();
  // The inputs are a real file of another format, plain bytes under a .wma name, and an empty
  // file. One reader takes all three, so a refused open must also leave it ready for the next
  // attempt.
  for (const QString& path : {wav, text.fileName(), TruncatedCopy(TaggedStereoWma(), 0)}) {
    auto* stream = new vindra::FileReadStream();
    ASSERT_EQ(stream->Open(Local(path).c_str()), S_OK);
    EXPECT_EQ(reader_->OpenStream(stream), NS_E_INVALID_INPUT_FORMAT) << Local(path);
    EXPECT_EQ(stream->AddRef(), 2u) << "the runtime kept no reference";
    // The first Release undoes the AddRef in the check above, the second gives up the reference
    // from new.
    stream->Release();
    stream->Release();
  }
}

TEST_F(WmfSyncReader, ReadsOnlyThroughTheStreamAndLetsItGoAtClose) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("song.wma");
  ASSERT_TRUE(QFile::copy(TaggedStereoWma(), copy));
  stream_ = new vindra::FileReadStream();
  ASSERT_EQ(stream_->Open(Local(copy).c_str()), S_OK);
  // On POSIX systems a removed file stays readable through a descriptor that is already open, so
  // the decode below can succeed only by way of the stream, not by opening the path again.
  ASSERT_TRUE(QFile::remove(copy));  // no name left to open
  ASSERT_EQ(reader_->OpenStream(stream_), S_OK);
  EXPECT_GT(StreamReferences(), 1u);
  // The comparison sits inside EXPECT_TRUE, so a mismatch does not print two whole PCM buffers.
  EXPECT_TRUE(Joined(ReadAll()) == FfmpegPcm(TaggedStereoWma()));
  EXPECT_EQ(reader_->Close(), S_OK);
  EXPECT_EQ(StreamReferences(), 1u);
}

TEST_F(WmfSyncReader, CallsOutsideAnOpenContentAreInvalidRequests) {
  ComPtr<INSSBuffer> buffer;
  DWORD count = 0;
  ComPtr<IWMOutputMediaProps> props;
  EXPECT_EQ(reader_->GetNextSample(0, buffer.put(), nullptr, nullptr, nullptr, nullptr, nullptr),
            NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader_->GetOutputCount(&count), NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader_->GetOutputProps(0, props.put()), NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader_->SetRange(0, 0), NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader_->Close(), NS_E_INVALID_REQUEST);
  ComPtr<IWMProfile> profile;
  // The profile interface can be had before anything is open; it is the call on it that gets
  // refused.
  ASSERT_EQ(reader_->QueryInterface(IID_IWMProfile, profile.putVoid()), S_OK);
  EXPECT_EQ(profile->GetStreamCount(&count), NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader_->OpenStream(nullptr), E_POINTER);

  OpenFile(TaggedStereoWma());
  EXPECT_EQ(reader_->OpenStream(stream_), NS_E_INVALID_REQUEST);  // already open
}

TEST_F(WmfSyncReader, QueryInterfaceGivesTheReadersInterfaces) {
  for (const IID& iid : {IID_IUnknown, IID_IWMSyncReader, IID_IWMProfile, IID_IWMHeaderInfo}) {
    ComPtr<IUnknown> out;
    EXPECT_EQ(reader_->QueryInterface(iid, out.putVoid()), S_OK);
    EXPECT_TRUE(out);
  }
  // Starts out non-null, so the null check below proves that a refused QueryInterface clears the
  // pointer.
  void* out = this;
  EXPECT_EQ(reader_->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(WmfSyncReader, ProfileNumbersStreamsFromOneInFileOrder) {
  const struct {
    QString path;
    std::vector<GUID> types;
  } cases[] = {
      {TaggedStereoWma(), {WMMEDIATYPE_Audio}},
      {VideoWmv(), {WMMEDIATYPE_Audio, WMMEDIATYPE_Video}},
      {TwoAudioStreamWma(), {WMMEDIATYPE_Audio, WMMEDIATYPE_Audio}},
  };
  for (const auto& c : cases) {
    // The reader from the previous turn still has its file open and would refuse OpenStream, so
    // each file gets a new one.
    ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK);
    if (stream_) stream_->Release();
    OpenFile(c.path);
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(reader_->QueryInterface(IID_IWMProfile, profile.putVoid()), S_OK);
    DWORD count = 0;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    ASSERT_EQ(count, c.types.size());
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IWMStreamConfig> config;
      ASSERT_EQ(profile->GetStream(i, config.put()), S_OK);
      WORD number = 0;
      GUID type{};
      EXPECT_EQ(config->GetStreamNumber(&number), S_OK);
      EXPECT_EQ(config->GetStreamType(&type), S_OK);
      // GetStream takes an index from 0 while stream numbers start at 1, so index 0 must answer
      // number 1. The number is what SetStreamsSelected and GetNextSample expect.
      EXPECT_EQ(number, i + 1);
      EXPECT_TRUE(type == c.types[i]) << Local(c.path) << " stream " << i;
    }
    ComPtr<IWMStreamConfig> beyond;
    // The count itself is the first index past the end.
    EXPECT_EQ(profile->GetStream(count, beyond.put()), E_INVALIDARG);
    DWORD outputs = 0;
    EXPECT_EQ(reader_->GetOutputCount(&outputs), S_OK);
    EXPECT_EQ(outputs, count);
  }
}

TEST_F(WmfSyncReader, OutputsDescribeTheDecodedSamples) {
  OpenFile(VideoWmv());
  const std::vector<BYTE> audioBuffer = MediaType(0);
  const auto* audio = reinterpret_cast<const WM_MEDIA_TYPE*>(audioBuffer.data());
  EXPECT_TRUE(audio->majortype == WMMEDIATYPE_Audio);
  EXPECT_TRUE(audio->subtype == WMMEDIASUBTYPE_PCM);
  EXPECT_TRUE(audio->formattype == WMFORMAT_WaveFormatEx);
  ASSERT_EQ(audio->cbFormat, sizeof(WAVEFORMATEX));
  WAVEFORMATEX wave;
  // Copied into a local structure, since nothing promises that the format block in a byte buffer
  // is suitably aligned for direct access.
  std::memcpy(&wave, audio->pbFormat, sizeof wave);
  EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.nChannels, 1);
  EXPECT_EQ(wave.nSamplesPerSec, 22050u);
  // One channel of 16 bits makes a block of 2 bytes, and 22050 blocks a second make 44100 bytes.
  EXPECT_EQ(wave.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(wave.nBlockAlign, 2);
  EXPECT_EQ(wave.wBitsPerSample, 16);
  EXPECT_EQ(audio->lSampleSize, 2u);

  const std::vector<BYTE> videoBuffer = MediaType(1);
  const auto* video = reinterpret_cast<const WM_MEDIA_TYPE*>(videoBuffer.data());
  EXPECT_TRUE(video->majortype == WMMEDIATYPE_Video);
  EXPECT_TRUE(video->subtype == WMMEDIASUBTYPE_I420);
  EXPECT_TRUE(video->formattype == WMFORMAT_VideoInfo);
  ASSERT_EQ(video->cbFormat, sizeof(VIDEOINFOHEADER));
  VIDEOINFOHEADER info;
  std::memcpy(&info, video->pbFormat, sizeof info);
  EXPECT_EQ(info.bmiHeader.biWidth, 160);
  EXPECT_EQ(info.bmiHeader.biHeight, 120);
  // An I420 frame has a full luma plane and two chroma planes of a quarter each: 160 * 120 * 3 / 2
  // = 28800 bytes without row padding.
  EXPECT_EQ(info.bmiHeader.biSizeImage, DWORD(kVideoFrameBytes));
  EXPECT_EQ(info.rcSource.right, 160);

  ComPtr<IWMOutputMediaProps> props;
  // The file has outputs 0 and 1, so 2 is the first one missing. The largest DWORD would turn into
  // -1 and pass a bounds check made on a signed number.
  EXPECT_EQ(reader_->GetOutputProps(2, props.put()), E_INVALIDARG);
  EXPECT_EQ(reader_->GetOutputProps(0xFFFFFFFFu, props.put()), E_INVALIDARG);
}

TEST_F(WmfSyncReader, MediaTypeNeedsRoomForTheFormatBlock) {
  OpenFile(TaggedStereoWma());
  ComPtr<IWMOutputMediaProps> props;
  ASSERT_EQ(reader_->GetOutputProps(0, props.put()), S_OK);
  std::vector<BYTE> buffer(256);
  // The buffer really has 256 bytes, but the reader must go by the size it is told, refuse, and
  // put the full need into size.
  DWORD size = sizeof(WM_MEDIA_TYPE);  // the structure without its block
  EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size), ASF_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + sizeof(WAVEFORMATEX));
}

TEST_F(WmfSyncReader, HeaderGivesDurationAndTextAttributes) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  const QWORD duration = Attribute<QWORD>(u"Duration", WMT_TYPE_QWORD);
  // The attribute counts 100 ns units, so dividing by 1e7 gives seconds; the two figures may
  // differ by a millisecond.
  EXPECT_NEAR(duration / 1e7, ProbeDuration(path), 0.001);
  EXPECT_EQ(TextAttribute(u"Title"), QString::fromUtf8(kTaggedTitle).toStdU16String());
  EXPECT_EQ(TextAttribute(u"Author"), QString::fromUtf8(kTaggedAuthor).toStdU16String());
  EXPECT_EQ(TextAttribute(u"WM/AlbumTitle"), QString::fromUtf8(kTaggedAlbum).toStdU16String());
  EXPECT_EQ(TextAttribute(u"WM/Genre"), u"(missing)");
}

TEST_F(WmfSyncReader, HeaderRefusesStreamLevelMissingAndTooSmall) {
  OpenFile(TaggedStereoWma());
  ComPtr<IWMHeaderInfo> info;
  ASSERT_EQ(reader_->QueryInterface(IID_IWMHeaderInfo, info.putVoid()), S_OK);
  WMT_ATTR_DATATYPE type{};
  BYTE value[4];
  // Duration is a QWORD, so 4 bytes cannot hold it. The refused call still reports the 8 it needs.
  WORD length = sizeof value;
  WORD fileLevel = 0;
  EXPECT_EQ(info->GetAttributeByName(&fileLevel, u"Duration", &type, value, &length), ASF_E_BUFFERTOOSMALL);
  EXPECT_EQ(length, 8);
  // Stream number 0 asks for attributes of the file, where Duration lives; asking stream 1 for the
  // same name must find nothing.
  WORD streamLevel = 1;
  length = 0;
  EXPECT_EQ(info->GetAttributeByName(&streamLevel, u"Duration", &type, nullptr, &length), ASF_E_NOTFOUND);
  EXPECT_EQ(info->GetAttributeByName(&fileLevel, u"NoSuchThing", &type, nullptr, &length), ASF_E_NOTFOUND);
}

TEST_F(WmfSyncReader, DecodedSamplesFollowEachOtherInTime) {
  OpenFile(TaggedStereoWma());
  const std::vector<ReadSample> samples = ReadAll();
  ASSERT_GT(samples.size(), 10u);
  QWORD expectedTime = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ReadSample& s = samples[i];
    EXPECT_EQ(s.stream, 1);
    EXPECT_EQ(s.output, 0u);
    EXPECT_NEAR(double(s.time), double(expectedTime), 1.0) << i;
    // A frame of 16-bit stereo takes 4 bytes, so 8192 bytes are 2048 frames and last about 464399
    // units at 44100 Hz. One unit of slack allows for rounding.
    EXPECT_NEAR(double(s.duration), s.bytes.size() / 4 * 1e7 / 44100, 1.0) << i;
    // Only the first sample after opening is marked as a discontinuity; the flag on a later one
    // would announce a gap in unbroken audio.
    EXPECT_EQ((s.flags & WM_SF_DISCONTINUITY) != 0, i == 0) << i;
    EXPECT_TRUE(s.flags & WM_SF_CLEANPOINT) << i;
    // Built on the reported time rather than a running sum, so the rounding of single samples does
    // not pile up over the file.
    expectedTime = s.time + s.duration;
  }
  // After the end, the end again.
  ComPtr<INSSBuffer> buffer;
  EXPECT_EQ(reader_->GetNextSample(0, buffer.put(), nullptr, nullptr, nullptr, nullptr, nullptr), NS_E_NO_MORE_SAMPLES);
}

TEST_F(WmfSyncReader, CompressedReadingGivesThePacketsAsStored) {
  const QString path = TaggedStereoWma();
  OpenFile(path);
  // Switches stream 1 to compressed delivery, so ReadAll returns stored packets instead of PCM.
  ASSERT_EQ(reader_->SetReadStreamSamples(1, 1), S_OK);
  const std::vector<ReadSample> samples = ReadAll();
  QByteArray out;
  ASSERT_EQ(RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=size,pts", "-of",
                                   "csv=p=0", path},
                       &out),
            0);
  std::vector<std::pair<qint64, qint64>> expected;  // size, time in ms
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    // ffprobe prints the fields in its own order, time before size, whatever order was asked for,
    // hence the swapped indexes. The blank last line does not split into two fields and is
    // dropped.
    if (fields.size() == 2) expected.emplace_back(fields[1].toLongLong(), fields[0].toLongLong());
  }
  ASSERT_EQ(samples.size(), expected.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].bytes.size(), expected[i].first) << i;
    // Milliseconds times 10000 give 100 ns units: a packet at 46 ms has the time 460000.
    EXPECT_EQ(samples[i].time, QWORD(expected[i].second) * 10000) << i;
  }
  EXPECT_EQ(reader_->SetReadStreamSamples(9, 1), E_INVALIDARG);
}

TEST_F(WmfSyncReader, SelectionDecidesWhichStreamsAreRead) {
  const QString path = VideoWmv();
  OpenFile(path);
  WORD video = 2;
  WMT_STREAM_SELECTION off = WMT_OFF;
  ASSERT_EQ(reader_->SetStreamsSelected(1, &video, &off), S_OK);
  std::vector<ReadSample> samples = ReadAll();
  for (const ReadSample& s : samples) EXPECT_EQ(s.stream, 1);
  EXPECT_TRUE(Joined(samples) == FfmpegPcm(path, {"-map", "0:a"}));

  WORD both[] = {1, 2};
  // The audio is off and the video delivers key frames only, so the number of samples must match
  // the key packets that ffprobe lists.
  WMT_STREAM_SELECTION choice[] = {WMT_OFF, WMT_CLEANPOINT_ONLY};
  ASSERT_EQ(reader_->SetStreamsSelected(2, both, choice), S_OK);
  // The read before this one ran to the end. Setting the range to start 0 goes back to the
  // beginning, and duration 0 means up to the end of the file.
  ASSERT_EQ(reader_->SetRange(0, 0), S_OK);
  samples = ReadAll();
  QByteArray out;
  ASSERT_EQ(RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-of",
                                   "csv=p=0", path},
                       &out),
            0);
  // Each key packet has one K in its flags column, so counting the letter counts the key frames.
  const auto keyFrames = std::size_t(out.count("K"));
  ASSERT_GT(keyFrames, 0u);
  // The clip has 20 video frames; fewer key frames than that ensure the selection really has
  // something to leave out.
  ASSERT_LT(keyFrames, 20u);
  EXPECT_EQ(samples.size(), keyFrames);
  for (const ReadSample& s : samples) {
    EXPECT_EQ(s.stream, 2);
    EXPECT_EQ(s.bytes.size(), kVideoFrameBytes);
  }

  // choice[0] is still WMT_OFF, so both streams are now off, and the read must report a plain end,
  // not an error.
  choice[1] = WMT_OFF;
  ASSERT_EQ(reader_->SetStreamsSelected(2, both, choice), S_OK);
  EXPECT_TRUE(ReadAll().empty());

  WORD missing = 3;
  EXPECT_EQ(reader_->SetStreamsSelected(1, &missing, choice), E_INVALIDARG);
}

TEST_F(WmfSyncReader, OneStreamCanBeAskedFor) {
  const QString path = TwoAudioStreamWma();
  OpenFile(path);
  const std::vector<ReadSample> second = ReadAll(2);
  EXPECT_TRUE(Joined(second) == FfmpegPcm(path, {"-map", "0:a:1"}));
  // Rewinds the reader, so the same open file can be read again with both streams.
  ASSERT_EQ(reader_->SetRange(0, 0), S_OK);
  const std::vector<ReadSample> both = ReadAll();
  EXPECT_TRUE(Joined(both, 1) == FfmpegPcm(path, {"-map", "0:a:0"}));
  EXPECT_TRUE(Joined(both, 2) == Joined(second));
}

TEST_F(WmfSyncReader, RangesAreExact) {
  const QString path = TaggedStereoWma();
  const QByteArray whole = FfmpegPcm(path);
  OpenFile(path);
  // start and duration are in 100 ns units, from and length in bytes of the whole decode at 4
  // bytes a frame. A start of 15'000'000 is 1.5 s, or 66150 frames, so the expected bytes begin at
  // 264600.
  const struct {
    QWORD start;
    LONGLONG duration;
    qsizetype from;
    qsizetype length;
  } cases[] = {
      {10'000'000, 5'000'000, 44100 * 4, 22050 * 4},
      {15'000'000, 0, 66150 * 4, whole.size() - 66150 * 4},
      {0, 1'000'000, 0, 4410 * 4},
      {123'456'789, 0, 0, 0},  // past the end
  };
  for (const auto& c : cases) {
    ASSERT_EQ(reader_->SetRange(c.start, c.duration), S_OK);
    const std::vector<ReadSample> samples = ReadAll();
    EXPECT_TRUE(Joined(samples) == whole.mid(c.from, c.length)) << c.start << " " << c.duration;
    if (!samples.empty()) {
      // The first sample must carry exactly the requested start, even where that falls inside a
      // packet and the decoded audio has to be trimmed.
      EXPECT_EQ(samples.front().time, c.start);
    }
  }
  EXPECT_EQ(reader_->SetRange(0, -1), E_INVALIDARG);
}

TEST_F(WmfSyncReader, FrameRangesNeedAVideoStream) {
  OpenFile(VideoWmv());
  EXPECT_EQ(reader_->SetRangeByFrame(1, 0, 0), E_INVALIDARG);  // the audio stream
  EXPECT_EQ(reader_->SetRangeByFrame(2, 0, -1), E_INVALIDARG);
  // Frames count from 0, so 19 is the last of 20, and duration 0 reads on to the end.
  ASSERT_EQ(reader_->SetRangeByFrame(2, 19, 0), S_OK);  // the last frame
  // With the audio switched off, the number of samples is the number of frames. The selection
  // stays in force for the next range too.
  WORD audio = 1;
  WMT_STREAM_SELECTION off = WMT_OFF;
  ASSERT_EQ(reader_->SetStreamsSelected(1, &audio, &off), S_OK);
  EXPECT_EQ(ReadAll().size(), 1u);
  ASSERT_EQ(reader_->SetRangeByFrame(2, 20, 0), S_OK);  // past the last frame
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(WmfSyncReader, DamagedDataIsAFailureNotAnEnd) {
  const QString stereo = TaggedStereoWma();
  // One copy ends 1600 bytes after the first packet begins; the other keeps its length but has 256
  // bytes overwritten at that place.
  for (const QString& path : {TruncatedCopy(stereo, AsfFirstPacketOffset(stereo) + 1600),
                              CorruptedCopy(stereo, AsfFirstPacketOffset(stereo), 256)}) {
    ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK);
    if (stream_) stream_->Release();
    OpenFile(path);
    HRESULT hr;
    do {
      ComPtr<INSSBuffer> buffer;
      hr = reader_->GetNextSample(0, buffer.put(), nullptr, nullptr, nullptr, nullptr, nullptr);
    } while (hr == S_OK);
    EXPECT_TRUE(FAILED(hr));
    // NS_E_NO_MORE_SAMPLES is a failure code as well, so FAILED alone could not tell damage from
    // an ordinary end.
    EXPECT_NE(hr, NS_E_NO_MORE_SAMPLES) << Local(path);
  }
}

// Where FFmpeg's own decode gets past damaged packets, the reader does too: the samples after the
// damage are delivered, and the end is a failure, so the caller knows the decode is not whole.
TEST_F(WmfSyncReader, DamagedPacketsAreSkippedAsFfmpegSkipsThemAndTheEndSaysSo) {
  const QString tone = ToneWma(44100, 2, 20.0);
  const qint64 first = AsfFirstPacketOffset(tone);
  const qint64 wholeBytes = FfmpegPcm(tone).size();
  constexpr qint64 kPacket = 3200;  // the ffmpeg muxer's packet size
  struct Case {
    const char* name;
    QString path;
  };
  const Case cases[] = {
      {"one packet header overwritten", CorruptedCopy(tone, first + 30 * kPacket, 16)},
      {"ten packets overwritten", CorruptedCopy(tone, first + 50 * kPacket, 10 * kPacket)},
      {"cut in half", TruncatedCopy(tone, QFileInfo(tone).size() / 2)},
      {"the last packets cut off", TruncatedCopy(tone, QFileInfo(tone).size() - 3 * kPacket)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK);
    if (stream_) stream_->Release();
    OpenFile(c.path);
    qint64 bytes = 0;
    HRESULT hr;
    for (;;) {
      ComPtr<INSSBuffer> buffer;
      hr = reader_->GetNextSample(0, buffer.put(), nullptr, nullptr, nullptr, nullptr, nullptr);
      if (hr != S_OK) break;
      BYTE* data = nullptr;
      DWORD length = 0;
      ASSERT_EQ(buffer->GetBufferAndLength(&data, &length), S_OK);
      bytes += length;
    }
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, NS_E_NO_MORE_SAMPLES);
    // The yardstick is ffmpeg's decode of the same damaged file, not of the whole one, because
    // both are expected to lose about the same audio.
    const qint64 ffmpegBytes = FfmpegPcm(c.path).size();
    ASSERT_LT(ffmpegBytes, wholeBytes);  // the damage is real
    // The two may skip slightly different stretches around the damage. Two percent of 20 seconds
    // is 0.4 s, about 70,000 bytes of 16-bit stereo.
    EXPECT_NEAR(double(bytes), double(ffmpegBytes), 0.02 * double(wholeBytes))
        << "ffmpeg " << ffmpegBytes << " of " << wholeBytes;
  }
}

// Puts a 64-bit little-endian count into bytes at offset.
void PutQword(QByteArray& bytes, qint64 offset, quint64 value) {
  // Byte i takes bits 8 * i and up, lowest first: 0x0102 is stored as 02 01 followed by six zeros.
  for (int i = 0; i < 8; ++i) bytes[offset + i] = char(value >> (8 * i) & 0xFF);
}

// The end of a read: NS_E_NO_MORE_SAMPLES for a whole one, the failure otherwise.
HRESULT ReadToTheEnd(IWMSyncReader* reader) {
  HRESULT hr;
  do {
    ComPtr<INSSBuffer> buffer;
    hr = reader->GetNextSample(0, buffer.put(), nullptr, nullptr, nullptr, nullptr, nullptr);
  } while (hr == S_OK);
  return hr;
}

// A file cut between two packets reads without any error from the demuxer: the header objects'
// packet count and duration tell that packets are missing.
TEST_F(WmfSyncReader, AFileCutOnAPacketBoundaryEndsWithAFailure) {
  const QString tone = ToneWma(44100, 2, 20.0);
  const qint64 first = AsfFirstPacketOffset(tone);
  constexpr qint64 kPacket = 3200;  // the ffmpeg muxer's packet size
  // Makes sure that nothing but whole packets follows the header; otherwise first + packets *
  // kPacket would not be a clean cut at the size assumed here.
  ASSERT_EQ((QFileInfo(tone).size() - first) % kPacket, 0);
  QTemporaryDir dir;
  for (const int packets : {1, 5, 20}) {
    SCOPED_TRACE(packets);
    const QString cut = TruncatedCopy(tone, first + packets * kPacket);
    // Either figure of the header tells: the same cut with no play duration stated.
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const qint64 properties = bytes.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
    ASSERT_GT(properties, 0);
    // Offsets count from the start of the File Properties object, with the play duration at 64 and
    // the send duration at 72. The packet count at 56 stays as it was and still shows that packets
    // are missing.
    PutQword(bytes, properties + 64, 0);
    PutQword(bytes, properties + 72, 0);
    const QString undated = dir.filePath(QStringLiteral("undated%1.wma").arg(packets));
    QFile out(undated);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk before the reader opens the file by its path.
    out.close();
    for (const QString& path : {cut, undated}) {
      ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK);
      if (stream_) stream_->Release();
      OpenFile(path);
      EXPECT_EQ(ReadToTheEnd(reader_.get()), NS_E_INVALID_DATA) << Local(path);
    }
  }
  // The counterpart to the cuts: the same tone left whole must reach the ordinary end, which ties
  // the failures above to the missing packets.
  ASSERT_EQ(WMCreateSyncReader(nullptr, 0, reader_.put()), S_OK);
  stream_->Release();
  OpenFile(tone);
  EXPECT_EQ(ReadToTheEnd(reader_.get()), NS_E_NO_MORE_SAMPLES);
}

// Packets taken out of the middle, with the header's counts made to fit what is left and its
// duration cleared: the demuxer goes from one packet to the next without a word, and only the
// jump in the packets' times tells that samples are missing.
TEST_F(WmfSyncReader, PacketsSkippedInTheMiddleAreNoticedByTheirTimes) {
  const QString tone = ToneWma(44100, 2, 20.0);
  QFile file(tone);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  const qint64 first = AsfFirstPacketOffset(tone);
  constexpr qint64 kPacket = 3200;
  const qint64 removed = 10;
  // Counted before the removal, so packets - removed is the number left in the file.
  const qint64 packets = (bytes.size() - first) / kPacket;
  // Takes out packets 40 to 49, 32000 bytes in all, and leaves those on either side untouched.
  bytes.remove(first + 40 * kPacket, removed * kPacket);
  // File Properties: its file size and packet count; the data object: its size and packet count.
  const qint64 properties = bytes.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
  // The data object's own header is 50 bytes long and ends where the first packet begins. Its size
  // field lies at 16 and its packet count at 40.
  const qint64 data = first - 50;
  ASSERT_GT(properties, 0);
  PutQword(bytes, properties + 40, quint64(bytes.size()));
  PutQword(bytes, properties + 56, quint64(packets - removed));
  PutQword(bytes, properties + 64, 0);  // no play duration either (as while broadcast)
  PutQword(bytes, properties + 72, 0);
  // The object's size includes its 50-byte header, so that is added to the packets that remain.
  PutQword(bytes, data + 16, quint64(50 + (packets - removed) * kPacket));
  PutQword(bytes, data + 40, quint64(packets - removed));
  QTemporaryDir dir;
  const QString spliced = dir.filePath("spliced.wma");
  QFile out(spliced);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  out.close();
  OpenFile(spliced);
  // Sizes and counts now agree with each other, so a reader that relied on them alone would end
  // here with NS_E_NO_MORE_SAMPLES.
  EXPECT_EQ(ReadToTheEnd(reader_.get()), NS_E_INVALID_DATA);
}

}  // namespace
}  // namespace velmo::test
