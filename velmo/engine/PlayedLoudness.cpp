#include "velmo/engine/PlayedLoudness.h"

#include "velmo/engine/InfoFrame.h"
#include "velmo/engine/Mp3Frames.h"

#include <lame/lame.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmo {
namespace {

// Samples per channel one hip_decode1 call may return, with room to spare.
constexpr size_t kPcmRoom = 4 * 1152;
// Frames held back from the sink while the padding is not known yet: more than LAME ever pads.
constexpr size_t kUnknownPaddingHold = 8 * 1152;

// libmp3lame's decoder keeps state shared by every instance (its tables, built anew by each
// hip_decode_init, and more): two instances decoding at once, as split pieces do, corrupt each
// other's output. One decodes at a time in the whole process.
std::mutex& DecoderTables() {
  static std::mutex tables;
  return tables;
}

hip_t NewDecoder() {
  std::unique_lock lock(DecoderTables());
  return hip_decode_init();
}

int DecodeFrame(hip_t hip, const uint8_t* bytes, size_t size, int16_t* left, int16_t* right, mp3data_struct* data) {
  std::unique_lock lock(DecoderTables());
  return hip_decode1_headers(hip, const_cast<uint8_t*>(bytes), size, left, right, data);
}

enum class FirstFrame { Audio, InfoFrame, Placeholder };

// What a stream's first frame is. A LAME placeholder is a header followed by zeros only.
FirstFrame ClassifyFirstFrame(const std::vector<uint8_t>& frame, const Mp3Header& header) {
  const size_t at = size_t(header.sideInfoOffset + header.sideInfoBytes);
  if (at + 4 <= frame.size() &&
      (std::memcmp(&frame[at], "Xing", 4) == 0 || std::memcmp(&frame[at], "Info", 4) == 0))
    return FirstFrame::InfoFrame;
  const bool zeros = std::all_of(frame.begin() + 4, frame.end(), [](uint8_t b) { return b == 0; });
  return zeros ? FirstFrame::Placeholder : FirstFrame::Audio;
}

}  // namespace

struct PlayedDecode::Impl {
  PlayedPcmSink sink;
  hip_t hip = NewDecoder();
  int encoderDelay = -1;
  bool firstFrameSeen = false;
  std::vector<uint8_t> head;  // bytes gathered until the first frame is whole
  bool placeholder = false;   // trims decided at the end from the encoder's padding
  uint64_t skipStart = 0;     // frames still to drop at the start
  int64_t endTrim = -1;       // frames to drop at the end; -1 until known
  bool any = false;
  int channels = 0;
  unsigned long rate = 0;
  std::vector<int16_t> held;  // interleaved, the frames that may still be the end's padding
  std::vector<int16_t> left = std::vector<int16_t>(kPcmRoom), right = std::vector<int16_t>(kPcmRoom);
  std::vector<int16_t> interleaved;

  ~Impl() {
    if (hip) hip_decode_exit(hip);
  }

  size_t holdFrames() const { return endTrim >= 0 ? size_t(endTrim) : kUnknownPaddingHold; }

  void emit(const int16_t* frames, size_t count) {
    if (count == 0) return;
    any = true;
    sink(frames, count, channels, rate);
  }

  // Decoded frames: dropped at the start, the last holdFrames() held back, the rest to the sink.
  void take(const int16_t* frames, size_t count) {
    const size_t dropped = size_t(std::min<uint64_t>(skipStart, count));
    skipStart -= dropped;
    frames += dropped * size_t(channels);
    count -= dropped;
    held.insert(held.end(), frames, frames + count * size_t(channels));
    const size_t heldFrames = held.size() / size_t(channels);
    // Released in runs, not frame by frame, so the held samples move seldom.
    if (heldFrames >= holdFrames() + 4 * 1152) {
      const size_t release = heldFrames - holdFrames();
      emit(held.data(), release);
      held.erase(held.begin(), held.begin() + ptrdiff_t(release * size_t(channels)));
    }
  }

  void output(int got, const mp3data_struct& data) {
    if (channels == 0) {
      channels = data.stereo == 1 ? 1 : 2;
      rate = static_cast<unsigned long>(data.samplerate);
    }
    const size_t count = size_t(got);
    if (channels == 1) return take(left.data(), count);
    interleaved.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
    take(interleaved.data(), count);
  }

  // Decodes what the decoder can of what it holds; it keeps a stream's last frame until no bytes
  // come (the end drains it).
  void drain() {
    mp3data_struct data{};
    int got;
    while ((got = DecodeFrame(hip, nullptr, 0, left.data(), right.data(), &data)) > 0) output(got, data);
  }

  // The decoder is handed one frame per call: it decodes at most one frame per call, and a
  // frame only once the next one's header is in, so frames given faster pile up and are lost.
  // Bytes that are no frame (a trailing tag) go one by one, for it to skip.
  std::vector<uint8_t> carry;

  void feed(const uint8_t* bytes, size_t size) {
    mp3data_struct data{};
    const int got = DecodeFrame(hip, bytes, size, left.data(), right.data(), &data);
    if (got > 0) {
      output(got, data);
      drain();
    }
  }

  void decode(const uint8_t* bytes, size_t size) {
    if (!hip) return;
    carry.insert(carry.end(), bytes, bytes + size);
    size_t at = 0;
    while (carry.size() - at >= 4) {
      const std::optional<Mp3Header> header = ParseMp3Header(carry.data() + at);
      const size_t frame = header ? size_t(header->frameBytes) : 1;
      if (carry.size() - at < frame) break;
      feed(carry.data() + at, frame);
      at += frame;
    }
    carry.erase(carry.begin(), carry.begin() + ptrdiff_t(at));
  }

  // The first frame decides the trims; it is decoded only when it is audio.
  void first(const uint8_t* bytes, size_t size) {
    head.insert(head.end(), bytes, bytes + size);
    if (head.size() < 4) return;
    const std::optional<Mp3Header> header = ParseMp3Header(head.data());
    if (header && head.size() < size_t(header->frameBytes)) return;
    firstFrameSeen = true;
    std::vector<uint8_t> rest;
    FirstFrame kind = FirstFrame::Audio;
    if (header) {
      rest.assign(head.begin() + header->frameBytes, head.end());
      head.resize(size_t(header->frameBytes));
      kind = ClassifyFirstFrame(head, *header);
    }
    int delay = 0, padding = 0;
    if (kind == FirstFrame::InfoFrame && ReadDelayAndPadding(head, &delay, &padding)) {
      skipStart = uint64_t(delay + kDecoderDelaySamples);
      endTrim = std::max(0, padding - kDecoderDelaySamples);
    } else if (kind == FirstFrame::Placeholder && encoderDelay >= 0) {
      placeholder = true;
      skipStart = uint64_t(encoderDelay + kDecoderDelaySamples);
    } else {
      endTrim = 0;
    }
    if (kind == FirstFrame::Audio) rest.insert(rest.begin(), head.begin(), head.end());
    head.clear();
    head.shrink_to_fit();
    decode(rest.data(), rest.size());
  }

  void finish(int encoderPadding) {
    if (!firstFrameSeen && !head.empty()) {
      // Shorter than its first frame claims: whatever the decoder makes of it.
      firstFrameSeen = true;
      endTrim = 0;
      decode(head.data(), head.size());
    }
    if (hip && !carry.empty()) feed(carry.data(), carry.size());
    if (hip) drain();
    if (channels == 0) return;
    if (placeholder) endTrim = std::max(0, encoderPadding - kDecoderDelaySamples);
    const size_t heldFrames = held.size() / size_t(channels);
    emit(held.data(), heldFrames - std::min(heldFrames, size_t(std::max<int64_t>(endTrim, 0))));
    held.clear();
  }
};

PlayedDecode::PlayedDecode(PlayedPcmSink sink) : impl_(std::make_unique<Impl>()) { impl_->sink = std::move(sink); }
PlayedDecode::~PlayedDecode() = default;

void PlayedDecode::setEncoderDelay(int delay) { impl_->encoderDelay = delay; }

void PlayedDecode::add(const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  if (!impl_->firstFrameSeen)
    impl_->first(bytes, size);
  else
    impl_->decode(bytes, size);
}

void PlayedDecode::finish(int encoderPadding) { impl_->finish(encoderPadding); }

bool PlayedDecode::decodedAny() const { return impl_->any; }

namespace {

// Bytes of an ID3v2 tag at the file's start (its footer included); 0 when there is none.
uint64_t Id3v2Bytes(int fd) {
  uint8_t header[10];
  if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header)) return 0;
  if (std::memcmp(header, "ID3", 3) != 0 || ((header[6] | header[7] | header[8] | header[9]) & 0x80)) return 0;
  const uint64_t size = uint64_t(header[6]) << 21 | uint64_t(header[7]) << 14 | uint64_t(header[8]) << 7 | header[9];
  return 10 + size + ((header[5] & 0x10) ? 10 : 0);
}

}  // namespace

std::optional<PlayedTrack> MeasurePlayedFile(int fd) {
  PlayedTrack track;
  track.meter = std::make_unique<LoudnessMeter>();
  LoudnessMeter& meter = *track.meter;
  PlayedDecode decode([&meter](const int16_t* frames, size_t count, int channels, unsigned long rate) {
    if (!meter.started()) meter.start(channels, rate);
    meter.add(frames, count);
  });
  std::vector<uint8_t> block(256 * 1024);
  off_t offset = off_t(Id3v2Bytes(fd));
  for (;;) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    decode.add(block.data(), size_t(got));
    offset += got;
  }
  decode.finish();
  if (!decode.decodedAny()) return std::nullopt;
  meter.finish();
  track.gain = MeasureTrack({&meter});
  return track;
}

}  // namespace velmo
