// The join's seam choice and reservoir layout on streams made to order: the first piece leaves no
// reservoir at all, the next draws on one until a known frame, so the only frames the join may
// go over at are known, and every joined frame must carry its own main data where its
// main_data_begin points.
#include "velmo/engine/FrameJoin.h"
#include "velmo/engine/Mp3Frames.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>

namespace velmo::test {
namespace {

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, original: 417 bytes, 381 of main data.
constexpr uint8_t kHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
constexpr int kFrameBytes = 417;
constexpr int kSideInfo = 32;
constexpr int kPayload = kFrameBytes - 4 - kSideInfo;

void PutBits(uint8_t* at, int& bit, int value, int bits) {
  for (int i = bits - 1; i >= 0; --i, ++bit)
    if ((value >> i) & 1) at[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
}

// The bytes only frame `index` carries, so each can be told from any other's.
uint8_t DataByte(int piece, int64_t index, int i) { return uint8_t(piece * 101 + index * 7 + i); }

// A piece's stream of frames [first, first + sizes.size()), main data packed back to back as an
// encoder with that much reservoir would.
PieceStream MakePiece(int piece, int64_t first, const std::vector<int>& sizes) {
  std::vector<uint8_t> data;  // the main-data stream
  std::vector<int> begins;
  for (size_t k = 0; k < sizes.size(); ++k) {
    begins.push_back(int(data.size()));
    for (int i = 0; i < sizes[k]; ++i) data.push_back(DataByte(piece, first + int64_t(k), i));
  }
  PieceStream stream;
  stream.firstMp3Frame = first;
  stream.readTo = 1000000;
  stream.whole = true;
  data.resize(std::max(data.size(), sizes.size() * kPayload));
  for (size_t k = 0; k < sizes.size(); ++k) {
    const int slot = int(k) * kPayload;
    EXPECT_LE(begins[k] + sizes[k], slot + kPayload) << "the stream made to order is sound";
    EXPECT_LE(slot - begins[k], 511);
    std::vector<uint8_t> frame(kFrameBytes, 0);
    std::memcpy(frame.data(), kHeader, 4);
    int bit = 0;
    PutBits(frame.data() + 4, bit, slot - begins[k], 9);
    PutBits(frame.data() + 4, bit, 0, 3 + 8);      // private bits, scfsi
    PutBits(frame.data() + 4, bit, sizes[k] * 8, 12);  // part2_3_length of granule 0, channel 0
    std::memcpy(frame.data() + 4 + kSideInfo, data.data() + slot, kPayload);
    stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
  }
  // The tag frame: an Info tag with LAME's extension.
  stream.tagFrame.assign(kFrameBytes, 0);
  std::memcpy(stream.tagFrame.data(), kHeader, 4);
  std::memcpy(&stream.tagFrame[4 + kSideInfo], "Info\0\0\0\x0F", 8);
  std::memcpy(&stream.tagFrame[4 + kSideInfo + 120], "LAME3.100", 9);
  return stream;
}

SplitPlan TwoPieces() {
  SplitPlan plan;
  plan.sourceFrames = 100000;
  plan.sourceChannels = 2;
  plan.inputRate = plan.outputRate = 44100;
  plan.mp3FrameSamples = 1152;
  plan.pieces.resize(2);
  plan.pieces[0].seamFrom = 40;
  plan.pieces[0].seamTo = 50;
  plan.pieces[0].readTo = plan.pieces[1].readTo = 1000000;
  plan.pieces[1].firstMp3Frame = 20;
  return plan;
}

std::vector<int> Sizes(std::initializer_list<std::pair<int, int>> runs) {  // (count, size) runs
  std::vector<int> sizes;
  for (const auto& [count, size] : runs) sizes.insert(sizes.end(), size_t(count), size);
  return sizes;
}

class FrameJoinTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath("joined.mp3"); }

  JoinResult Join(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces) {
    const int fd = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const JoinResult result = JoinPieces(plan, pieces, fd);
    ::close(fd);
    return result;
  }

  // Every frame after the Info frame, with the main data its side information points at.
  std::vector<std::vector<uint8_t>> JoinedMainData() {
    QFile file(path());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> frames;
    for (qsizetype offset = kFrameBytes; offset < bytes.size(); offset += kFrameBytes) {
      const auto header = ParseMp3Header(at + offset);
      EXPECT_TRUE(header && header->frameBytes == kFrameBytes);
      const Mp3SideInfo side = ParseMp3SideInfo(*header, at + offset);
      const int64_t begin = int64_t(stream.size()) - side.mainDataBegin;
      stream.insert(stream.end(), at + offset + 4 + kSideInfo, at + offset + kFrameBytes);
      EXPECT_GE(begin, 0);
      EXPECT_LE(begin + side.mainDataBytes(), int64_t(stream.size())) << "data within its own slot";
      frames.emplace_back(stream.begin() + begin, stream.begin() + begin + side.mainDataBytes());
    }
    return frames;
  }
};

TEST_F(FrameJoinTest, TheSeamGoesWhereTheNextPiecesReservoirFitsAndEveryFrameKeepsItsData) {
  std::vector<int> alternating;
  for (int k = 0; k < 28; ++k) alternating.insert(alternating.end(), {kPayload - 30, kPayload + 30});
  const struct {
    const char* name;
    std::vector<int> a, b;  // main data sizes of piece 0's frames from 0, piece 1's from 20
    int64_t seam;
  } cases[] = {
      // Piece 0 fills every slot. Piece 1 saves 10 bytes a frame until frame 40 (200 bytes of
      // reservoir there), then draws 40 a frame until its frame 45 needs none.
      {"drawn down", Sizes({{56, kPayload}}), Sizes({{20, kPayload - 10}, {5, kPayload + 40}, {40, kPayload}}), 45},
      // Piece 0 leaves 30 bytes before every other frame, piece 1 has 60 until its frame 43
      // takes them: its frames fit one by one from frame 40 on, but not frame 43 behind them.
      {"later frame", alternating, Sizes({{2, kPayload - 30}, {21, kPayload}, {1, kPayload + 60}, {26, kPayload}}), 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PieceStream a = MakePiece(0, 0, c.a);
    const PieceStream b = MakePiece(1, 20, c.b);
    const JoinResult joined = Join(TwoPieces(), {&a, &b});
    ASSERT_TRUE(joined.outcome.isCompleted()) << joined.outcome.reason.toStdString();
    EXPECT_EQ(joined.seams, std::vector<int64_t>{c.seam});
    const int64_t frames = 20 + int64_t(c.b.size());
    EXPECT_EQ(joined.audioFrames, frames);

    const std::vector<std::vector<uint8_t>> data = JoinedMainData();
    ASSERT_EQ(int64_t(data.size()), frames);
    for (int64_t k = 0; k < frames; ++k) {
      const int piece = k < c.seam ? 0 : 1;
      const int size = piece == 0 ? c.a[size_t(k)] : c.b[size_t(k - 20)];
      ASSERT_EQ(data[size_t(k)].size(), size_t(size)) << "frame " << k;
      for (int i = 0; i < size; ++i)
        ASSERT_EQ(data[size_t(k)][size_t(i)], DataByte(piece, k, i)) << "frame " << k << ", byte " << i;
    }
  }
}

TEST_F(FrameJoinTest, ThePiecesDoNotJoinWhereNoCandidateFits) {
  // Piece 1 draws on its reservoir through the whole window.
  const PieceStream a = MakePiece(0, 0, Sizes({{56, kPayload}}));
  const PieceStream b = MakePiece(1, 20, Sizes({{20, kPayload - 20}, {30, kPayload + 10}, {10, kPayload}}));
  const JoinResult joined = Join(TwoPieces(), {&a, &b});
  EXPECT_EQ(joined.outcome.end, EncodeOutcome::Failed);
  EXPECT_EQ(joined.outcome.reason.toStdString(), "pieces 1 and 2 do not join");
}

}  // namespace
}  // namespace velmo::test
