#include "velmo/engine/FrameJoin.h"

#include "velmo/diagnostics/WriteAll.h"
#include "velmo/engine/InfoFrame.h"
#include "velmo/engine/Mp3Frames.h"
#include "velmo/engine/ReservoirPacker.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace velmo {
namespace {

struct ParsedFrame {
  size_t offset;
  Mp3Header header;
  Mp3SideInfo side;
  int64_t payloadAt;  // where its slot's main data starts, counting the payloads of the frames before
};

// One piece's audio frames, frame i being frame first + i of the whole stream.
struct ParsedPiece {
  const PieceStream* stream = nullptr;
  int64_t first = 0;
  std::vector<ParsedFrame> frames;

  int64_t end() const { return first + int64_t(frames.size()); }
  const ParsedFrame& at(int64_t frame) const { return frames[size_t(frame - first)]; }
  const uint8_t* bytes(const ParsedFrame& f) const { return stream->bytes.data() + f.offset; }
};

bool IsBlank(const uint8_t* from, const uint8_t* to) {
  return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

// The frames of a piece's stream after the placeholder LAME leaves for its tag frame; nullopt when
// the bytes are not all Layer III frames of one kind.
std::optional<ParsedPiece> ParsePiece(const PieceStream& stream) {
  ParsedPiece piece;
  piece.stream = &stream;
  piece.first = stream.firstMp3Frame;
  const std::vector<uint8_t>& bytes = stream.bytes;
  size_t offset = 0;
  int64_t payloadAt = 0;
  while (offset < bytes.size()) {
    if (bytes.size() - offset < 4) return std::nullopt;
    const auto header = ParseMp3Header(&bytes[offset]);
    if (!header || size_t(header->frameBytes) > bytes.size() - offset ||
        header->payloadBytes() < 0)
      return std::nullopt;
    const uint8_t* frame = &bytes[offset];
    // LAME leaves no placeholder where the frame is too short for its tag (low bit rates).
    const bool placeholder = offset == 0 && !stream.tagFrame.empty() &&
                             stream.tagFrame.size() == size_t(header->frameBytes) &&
                             IsBlank(frame + 4, frame + header->frameBytes);
    if (!placeholder) {
      if (!piece.frames.empty()) {
        const Mp3Header& first = piece.frames.front().header;
        if (first.mpeg1 != header->mpeg1 || first.sampleRate != header->sampleRate || first.mono != header->mono)
          return std::nullopt;
      }
      const Mp3SideInfo side = ParseMp3SideInfo(*header, frame);
      if (side.mainDataBegin > payloadAt) return std::nullopt;  // it reaches before the stream
      piece.frames.push_back({offset, *header, side, payloadAt});
      payloadAt += header->payloadBytes();
    }
    offset += size_t(header->frameBytes);
  }
  return piece;
}

// The main data of frame `frame` of the piece, gathered from the slots it lies in.
bool MainData(const ParsedPiece& piece, int64_t frame, std::vector<uint8_t>& out) {
  const ParsedFrame& f = piece.at(frame);
  const int64_t begin = f.payloadAt - f.side.mainDataBegin;
  const int size = f.side.mainDataBytes();
  out.resize(size_t(size));
  size_t i = size_t(frame - piece.first);
  while (i > 0 && piece.frames[i].payloadAt > begin) --i;
  int done = 0;
  for (; done < size && i < piece.frames.size(); ++i) {
    const ParsedFrame& slot = piece.frames[i];
    const int64_t from = std::max(begin + done, slot.payloadAt) - slot.payloadAt;
    const int64_t take = std::min<int64_t>(size - done, slot.header.payloadBytes() - from);
    if (take <= 0) continue;
    const uint8_t* payload = piece.bytes(slot) + slot.header.sideInfoOffset + slot.header.sideInfoBytes;
    std::copy(payload + from, payload + from + take, out.begin() + done);
    done += int(take);
  }
  return done == size;
}

bool PlaceFrame(ReservoirPacker& packer, const ParsedPiece& piece, int64_t frame, std::vector<uint8_t>& scratch) {
  if (!MainData(piece, frame, scratch)) return false;
  const ParsedFrame& f = piece.at(frame);
  return packer.place(f.header, piece.bytes(f), scratch.data(), int(scratch.size()));
}

// Whether the stream so far (packer) can go on with the next piece from frame k: each frame placed
// until one lies no later than the piece itself had it, from where the piece's own layout holds.
bool FitsFrom(const ReservoirPacker& packer, const ParsedPiece& next, int64_t k) {
  ReservoirPacker trial = packer.trial();
  std::vector<uint8_t> scratch;
  for (int64_t frame = k; frame < next.end(); ++frame) {
    if (!PlaceFrame(trial, next, frame, scratch)) return false;
    if (trial.lastMainDataBegin() >= next.at(frame).side.mainDataBegin) return true;
  }
  return true;
}

bool SameWindows(const ParsedFrame& a, const ParsedFrame& b) {
  return a.side.lastBlockType[0] == b.side.lastBlockType[0] && a.side.lastBlockType[1] == b.side.lastBlockType[1];
}

// Buffers the joined frames for the output, with the facts the Info frame needs.
class JoinWriter {
 public:
  explicit JoinWriter(int output) : output_(output) {}
  void add(const uint8_t* frame, size_t size) {
    offsets_.push_back(uint32_t(audioBytes_));
    audioBytes_ += size;
    crc_ = LameCrc16(frame, size, crc_);
    buffer_.insert(buffer_.end(), frame, frame + size);
    if (buffer_.size() >= kFlushBytes) flush();
  }
  bool flush() {
    if (ok_ && !buffer_.empty() && !WriteAll(output_, buffer_.data(), buffer_.size())) ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }
  uint64_t audioBytes() const { return audioBytes_; }
  uint16_t crc() const { return crc_; }
  const std::vector<uint32_t>& offsets() const { return offsets_; }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  int output_;
  bool ok_ = true;
  std::vector<uint8_t> buffer_;
  std::vector<uint32_t> offsets_;
  uint64_t audioBytes_ = 0;
  uint16_t crc_ = 0;
};

JoinResult Failed(JoinResult result, const QString& why) {
  result.outcome = EncodeOutcome::failed(why);
  return result;
}

// Whether piece i + 1 can follow piece i: piece i read all it was to, the next read at least as
// far, and both hold the frames of the seam's candidates.
bool Connects(const SplitPlan& plan, size_t i, const ParsedPiece& a, const ParsedPiece& b) {
  const SplitPiece& planned = plan.pieces[i];
  return a.stream->whole && (b.stream->whole || b.stream->readTo >= planned.readTo) &&
         a.first <= planned.seamFrom && a.end() > planned.seamTo && b.first < planned.seamFrom &&
         b.end() > planned.seamTo;
}

// The pieces that join and, for each but the last, the frame where the stream goes over to the
// next one; or why they cannot be joined. Nothing is written: the packer only tries the layout.
struct Joining {
  std::vector<ParsedPiece> parsed;
  std::vector<int64_t> ends;  // the frame after each piece's last joined one (the last: its end)
  std::optional<QString> failure;
  bool stopped = false;  // the first piece was stopped before it read anything: nothing to join
};

Joining PrepareJoin(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces) {
  Joining joining;
  std::vector<ParsedPiece>& parsed = joining.parsed;
  const auto failed = [&joining](const QString& why) {
    joining.failure = why;
    return std::move(joining);
  };
  for (size_t i = 0; i < pieces.size() && i < plan.pieces.size(); ++i) {
    std::optional<ParsedPiece> piece = ParsePiece(*pieces[i]);
    if (!piece || piece->frames.empty()) return failed(QStringLiteral("piece %1 holds no MP3 stream").arg(i + 1));
    if (!parsed.empty() && !Connects(plan, parsed.size() - 1, parsed.back(), *piece)) break;
    parsed.push_back(std::move(*piece));
  }
  if (parsed.empty()) return failed(QStringLiteral("no piece to join"));
  if (parsed.front().stream->readTo == 0) {
    joining.stopped = true;
    return joining;
  }
  ReservoirPacker packer{ReservoirPacker::FrameSink{}};
  std::vector<uint8_t> scratch;
  int64_t frame = 0;
  for (size_t i = 0; i < parsed.size(); ++i) {
    const ParsedPiece& piece = parsed[i];
    int64_t end = piece.end();
    if (i + 1 < parsed.size()) {
      const SplitPiece& planned = plan.pieces[i];
      const ParsedPiece& next = parsed[i + 1];
      // Try each candidate on a copy of the stream as it would be there.
      ReservoirPacker trial = packer.trial();
      for (int64_t f = frame; f < planned.seamFrom; ++f)
        if (!PlaceFrame(trial, piece, f, scratch)) return failed(QStringLiteral("piece %1 does not fit").arg(i + 1));
      std::optional<int64_t> fit, fitSameWindows;
      for (int64_t k = planned.seamFrom; k <= planned.seamTo && !fitSameWindows; ++k) {
        if (FitsFrom(trial, next, k)) {
          if (!fit) fit = k;
          if (SameWindows(piece.at(k - 1), next.at(k - 1))) fitSameWindows = k;
        }
        if (!PlaceFrame(trial, piece, k, scratch)) break;
      }
      if (!fit) return failed(QStringLiteral("pieces %1 and %2 do not join").arg(i + 1).arg(i + 2));
      end = fitSameWindows ? *fitSameWindows : *fit;
    }
    for (; frame < end; ++frame)
      if (!PlaceFrame(packer, piece, frame, scratch)) return failed(QStringLiteral("piece %1 does not fit").arg(i + 1));
    joining.ends.push_back(end);
  }
  return joining;
}

}  // namespace

std::optional<QString> JoinFailure(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces) {
  return PrepareJoin(plan, pieces).failure;
}

JoinResult JoinPieces(const SplitPlan& plan, const std::vector<const PieceStream*>& pieces, int output) {
  JoinResult result;
  const Joining joining = PrepareJoin(plan, pieces);
  const std::vector<ParsedPiece>& parsed = joining.parsed;
  if (joining.failure) return Failed(result, *joining.failure);
  if (joining.stopped) {
    // No MP3 of the encoder's flush alone.
    result.outcome = EncodeOutcome::stopped();
    return result;
  }
  // No tag frame where LAME writes none for the whole encode either (too short a frame for it).
  std::vector<uint8_t> info = parsed.back().stream->tagFrame;

  const off_t infoAt = ::lseek(output, 0, SEEK_CUR);
  if (infoAt < 0 || !WriteAll(output, info.data(), info.size())) return Failed(result, QStringLiteral("Erreur d'écriture"));
  JoinWriter writer(output);
  ReservoirPacker packer([&writer](const uint8_t* frame, size_t size) { writer.add(frame, size); });
  std::vector<uint8_t> scratch;
  int64_t frame = 0;
  for (size_t i = 0; i < parsed.size(); ++i) {
    const int64_t end = joining.ends[i];
    if (i + 1 < parsed.size()) result.seams.push_back(end);
    // The layout was tried whole: every frame fits where it goes.
    for (; frame < end; ++frame)
      if (!PlaceFrame(packer, parsed[i], frame, scratch))
        return Failed(result, QStringLiteral("piece %1 does not fit").arg(i + 1));
    if (!writer.ok()) return Failed(result, QStringLiteral("Erreur d'écriture"));
  }
  packer.finish();
  if (!writer.flush()) return Failed(result, QStringLiteral("Erreur d'écriture"));

  InfoFrameFacts facts;
  facts.audioFrames = uint32_t(writer.offsets().size());
  facts.streamBytes = uint32_t(info.size() + writer.audioBytes());
  facts.musicCrc = writer.crc();
  FillSeekTable(facts, writer.offsets(), writer.audioBytes());
  if (!info.empty()) {
    if (!RewriteInfoFrame(info, facts)) return Failed(result, QStringLiteral("the encoder's tag frame is not LAME's"));
    if (!WriteAll(output, info.data(), info.size(), infoAt)) return Failed(result, QStringLiteral("Erreur d'écriture"));
  }

  result.outcome = EncodeOutcome::completed();
  result.piecesJoined = int(parsed.size());
  result.audioFrames = int64_t(facts.audioFrames);
  result.streamBytes = facts.streamBytes;
  return result;
}

}  // namespace velmo
