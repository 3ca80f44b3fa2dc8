// beWriteVBRHeader: the tag lands on the placeholder frame of the right file, or nowhere.
#include "lame_enc/lame_enc.h"
#include "tests/lame_enc/LameStreamFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

using lame_enc::test::EncodeTone;
using lame_enc::test::MakeConfig;
using velmo::test::Mp3valFaults;
using velmo::test::ScanMp3;

// With VBR on, dwBitrate is the lower limit, so 0 removes the 128 that MakeConfig sets and leaves
// the limit to LAME. bWriteVBRHeader makes the stream reserve the placeholder frame that
// beWriteVBRHeader fills in later.
BE_CONFIG VbrConfig() {
  BE_CONFIG config = MakeConfig();
  config.format.LHV1.bEnableVBR = -1;
  config.format.LHV1.bWriteVBRHeader = -1;
  config.format.LHV1.nVBRQuality = 4;
  config.format.LHV1.dwBitrate = 0;
  return config;
}

// An empty result can mean a missing file as well as an empty one, which is why
// MissingFileIsNotCreated asks QFile::exists instead.
QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are written out and the file closed when f goes out of scope, so the caller may open
// the same path straight afterwards.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class LameEncVbrHeaderTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
};

struct TagCase {
  const char* name;
  bool vbr;
  uint32_t rate;
  int32_t mode;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// testing::Test a second time.
class LameEncTagWriteTest : public LameEncVbrHeaderTest, public testing::WithParamInterface<TagCase> {};

TEST_P(LameEncTagWriteTest, TagCountsTheFramesOfTheFile) {
  BE_CONFIG config = VbrConfig();
  config.format.LHV1.bEnableVBR = GetParam().vbr ? -1 : 0;
  // For CBR the field is the rate itself, so the 0 from VbrConfig has to become 128 again.
  config.format.LHV1.dwBitrate = GetParam().vbr ? 0 : 128;
  config.format.LHV1.dwSampleRate = GetParam().rate;
  config.format.LHV1.nMode = GetParam().mode;
  const QString mp3 = path("tone.mp3");
  ASSERT_EQ(EncodeTone(config, 300, mp3).error, BE_ERR_SUCCESSFUL);
  EXPECT_TRUE(ScanMp3(mp3).tagName.isEmpty()) << "placeholder only before the rewrite";

  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  const velmo::test::Mp3Scan scan = ScanMp3(mp3);
  // LAME marks the tag "Xing" in VBR files and "Info" in CBR files.
  EXPECT_EQ(scan.tagName, GetParam().vbr ? "Xing" : "Info");
  ASSERT_TRUE(scan.tagFrames.has_value());
  // The first frame holds the tag and no audio, so the tag counts one less than the file has: 301
  // frames in the file make a count of 300.
  EXPECT_EQ(*scan.tagFrames, scan.frames.size() - 1);
  EXPECT_EQ(scan.unparsedBytes, 0);
  EXPECT_TRUE(Mp3valFaults(mp3).isEmpty()) << Mp3valFaults(mp3).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tags, LameEncTagWriteTest,
                         testing::Values(TagCase{"vbr_stereo", true, 44100, BE_MP3_MODE_STEREO},
                                         TagCase{"vbr_mono_22050", true, 22050, BE_MP3_MODE_MONO},
                                         TagCase{"cbr_info", false, 48000, BE_MP3_MODE_JSTEREO},
                                         TagCase{"vbr_8000", true, 8000, BE_MP3_MODE_STEREO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LameEncVbrHeaderTest, TagGoesAfterAnId3v2Tag) {
  const QString mp3 = path("tagged.mp3");
  // ID3v2.3 header with a 20-byte body of padding.
  QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
  // Completes 30 bytes: ten of header, whose size field ends in 0x14 = 20, and the 20 it
  // announces. EncodeTone appends, so the placeholder frame lands at byte 30, where the scan below
  // must find the audio start.
  id3.append(QByteArray(20, '\0'));
  Write(mp3, id3);
  ASSERT_EQ(EncodeTone(VbrConfig(), 200, mp3).error, BE_ERR_SUCCESSFUL);

  ASSERT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  EXPECT_TRUE(Contents(mp3).startsWith(id3));
  const velmo::test::Mp3Scan scan = ScanMp3(mp3);
  EXPECT_EQ(scan.audioStart, id3.size());
  EXPECT_EQ(scan.tagName, "Xing");
  ASSERT_TRUE(scan.tagFrames.has_value());
  EXPECT_EQ(*scan.tagFrames, scan.frames.size() - 1);
  EXPECT_EQ(scan.unparsedBytes, 0);
}

TEST_F(LameEncVbrHeaderTest, RewritingTheSameFileAgainIsHarmless) {
  const QString mp3 = path("twice.mp3");
  ASSERT_EQ(EncodeTone(VbrConfig(), 100, mp3).error, BE_ERR_SUCCESSFUL);
  const QByteArray file = QFile::encodeName(mp3);
  ASSERT_EQ(beWriteVBRHeader(file.constData()), BE_ERR_SUCCESSFUL);
  const QByteArray once = Contents(mp3);
  // The first write must not use up the kept tag, and the second must recognise the frame although
  // it now holds the finished tag and no longer the placeholder.
  EXPECT_EQ(beWriteVBRHeader(file.constData()), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(Contents(mp3), once);
}

struct UntouchedCase {
  const char* name;
  QByteArray contents;  // of the file the tag is aimed at
};
void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.name; }

class LameEncUntouchedTest : public LameEncVbrHeaderTest, public testing::WithParamInterface<UntouchedCase> {};

TEST_P(LameEncUntouchedTest, FileWithoutThePlaceholderKeepsItsBytes) {
  // Gives this thread a finished tag first. Otherwise the write below would fail for want of a tag
  // and say nothing about how the target is examined.
  ASSERT_EQ(EncodeTone(VbrConfig(), 100, path("kept.mp3")).error, BE_ERR_SUCCESSFUL);
  const QString target = path("target");
  Write(target, GetParam().contents);
  EXPECT_NE(beWriteVBRHeader(QFile::encodeName(target).constData()), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(Contents(target), GetParam().contents);
}

// Returns a 32 kHz encode whose placeholder has not been filled in. The directory vanishes on
// return, so the contents are handed back as bytes and not as a path.
QByteArray OtherRateMp3() {
  QTemporaryDir dir;
  const QString mp3 = dir.filePath("other.mp3");
  BE_CONFIG config = VbrConfig();
  config.format.LHV1.dwSampleRate = 32000;
  EncodeTone(config, 50, mp3);
  return Contents(mp3);
}

// The cases come closer to a match step by step. short_placeholder stops after four bytes, too few
// for a whole frame, and other_stream is a full MP3 with a placeholder, but from a 32 kHz stream
// and not from the 44.1 kHz one just encoded.
INSTANTIATE_TEST_SUITE_P(
    Untouched, LameEncUntouchedTest,
    testing::Values(UntouchedCase{"empty", {}},
                    UntouchedCase{"text", QByteArray(2000, 'x')},
                    UntouchedCase{"short_placeholder", QByteArray("\xFF\xFB\x90\x00", 4)},
                    UntouchedCase{"other_stream", OtherRateMp3()}),
    [](const auto& info) { return std::string(info.param.name); });

// The thread has a tag to give, so opening the path in a mode that creates files would leave a
// stray one behind.
TEST_F(LameEncVbrHeaderTest, MissingFileIsNotCreated) {
  ASSERT_EQ(EncodeTone(VbrConfig(), 50, path("kept.mp3")).error, BE_ERR_SUCCESSFUL);
  const QString missing = path("missing.mp3");
  EXPECT_NE(beWriteVBRHeader(QFile::encodeName(missing).constData()), BE_ERR_SUCCESSFUL);
  EXPECT_FALSE(QFile::exists(missing));
}

struct NoTagCase {
  const char* name;
  void (*lastStream)(const QString& scratch);  // what this thread did last
};
void PrintTo(const NoTagCase& c, std::ostream* os) { *os << c.name; }

class LameEncNoKeptTagTest : public LameEncVbrHeaderTest, public testing::WithParamInterface<NoTagCase> {};

TEST_P(LameEncNoKeptTagTest, LeavesAnEncodedFileAlone) {
  // A file with a placeholder, encoded earlier; then the thread's last stream has no tag to give.
  const QString mp3 = path("tone.mp3");
  ASSERT_EQ(EncodeTone(VbrConfig(), 100, mp3).error, BE_ERR_SUCCESSFUL);
  // Must displace what the thread kept from the stream above. If the old tag survived, the write
  // below would succeed, because the file still has the placeholder that matches it.
  GetParam().lastStream(path("scratch.mp3"));
  const QByteArray before = Contents(mp3);
  EXPECT_NE(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(Contents(mp3), before);
}

INSTANTIATE_TEST_SUITE_P(
    NoKeptTag, LameEncNoKeptTagTest,
    testing::Values(
        NoTagCase{"stream_without_tag",
                  [](const QString& scratch) { EncodeTone(MakeConfig(), 20, scratch); }},
        NoTagCase{"refused_stream",
                  [](const QString& scratch) {
                    BE_CONFIG config = VbrConfig();
                    // Below 1000, the lowest rate the layer accepts, so beInitStream refuses and
                    // EncodeTone returns before it opens the scratch file.
                    config.format.LHV1.dwSampleRate = 500;
                    EXPECT_NE(EncodeTone(config, 20, scratch).error, BE_ERR_SUCCESSFUL);
                  }},
        NoTagCase{"stream_not_flushed",
                  [](const QString&) {
                    const BE_CONFIG config = VbrConfig();
                    uint32_t samples, size;
                    HBE_STREAM stream;
                    ASSERT_EQ(beInitStream(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
                    // Closed with nothing encoded and without the flush of beDeinitStream, so this
                    // stream has no finished tag to leave behind.
                    beCloseStream(stream);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LameEncVbrHeaderTest, TagBelongsToTheThreadThatEncoded) {
  const QString mp3 = path("tone.mp3");
  ASSERT_EQ(EncodeTone(VbrConfig(), 100, mp3).error, BE_ERR_SUCCESSFUL);
  const QByteArray before = Contents(mp3);
  BE_ERR other = BE_ERR_SUCCESSFUL;
  // The new thread has encoded nothing and so has no tag of its own. Joining before the checks
  // makes sure that its result is stored when it is read.
  std::thread([&] { other = beWriteVBRHeader(QFile::encodeName(mp3).constData()); }).join();
  EXPECT_EQ(other, BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(Contents(mp3), before);
  // The failed try on the other thread must not cost this thread its tag.
  EXPECT_EQ(beWriteVBRHeader(QFile::encodeName(mp3).constData()), BE_ERR_SUCCESSFUL);
}

}  // namespace
