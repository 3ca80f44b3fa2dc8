#include "velmo/engine/PlayedLoudness.h"

#include "velmo/engine/InfoFrame.h"
#include "velmo/engine/Mp3Frames.h"

#include <mpg123.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace velmo {
namespace {

// Frames held back from the sink while the padding is not known yet: more than LAME ever pads.
constexpr size_t kUnknownPaddingHold = 8 * 1152;

// A libmpg123 handle in feed mode giving float frames at the stream's own rate and channels,
// untrimmed (its gapless trimming is off: the trims are this decoder's own, as a placeholder's are
// known only at the end). Each handle decodes by itself, so encodes on many threads decode at
// once. Null when libmpg123 cannot make one.
struct HandleDeleter {
  void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

Mpg123Handle NewDecoder() {
  // Needed once before any handle by libmpg123 before 1.27; a no-op since.
  [[maybe_unused]] static const int initialised = mpg123_init();
  Mpg123Handle handle(mpg123_new(nullptr, nullptr));
  if (!handle) return nullptr;
  // Full frames are fed, so the decoder need not wait for the next frame to trust the first.
  mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD, 0);
  mpg123_format_none(handle.get());
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  // A libmpg123 built without float output cannot measure what a stream plays above full scale.
  for (size_t i = 0; i < count; ++i)
    if (mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
      return nullptr;
  if (mpg123_open_feed(handle.get()) != MPG123_OK) return nullptr;
  return handle;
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
  Mpg123Handle decoder = NewDecoder();
  int encoderDelay = -1;
  bool firstFrameSeen = false;
  std::vector<uint8_t> head;  // bytes gathered until the first frame is whole
  bool placeholder = false;   // trims decided at the end from the encoder's padding
  uint64_t skipStart = 0;     // frames still to drop at the start
  int64_t endTrim = -1;       // frames to drop at the end; -1 until known
  bool any = false;
  int channels = 0;
  unsigned long rate = 0;
  std::vector<float> held;    // interleaved, the frames that may still be the end's padding
  size_t holdFrames() const { return endTrim >= 0 ? size_t(endTrim) : kUnknownPaddingHold; }

  void emit(const float* frames, size_t count) {
    if (count == 0) return;
    any = true;
    sink(frames, count, channels, rate);
  }

  // Decoded frames: dropped at the start, the last holdFrames() held back, the rest to the sink.
  void take(const float* frames, size_t count) {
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

  // Gives the decoder bytes and takes every frame it can decode of what it holds; the first
  // decoded frame tells the stream's channels and rate.
  void feed(const uint8_t* bytes, size_t size) {
    if (mpg123_feed(decoder.get(), bytes, size) != MPG123_OK) return;
    for (;;) {
      off_t frameNumber = 0;
      unsigned char* audio = nullptr;
      size_t audioBytes = 0;
      const int result = mpg123_decode_frame(decoder.get(), &frameNumber, &audio, &audioBytes);
      if (result == MPG123_NEW_FORMAT) {
        long formatRate = 0;
        int formatChannels = 0, encoding = 0;
        mpg123_getformat(decoder.get(), &formatRate, &formatChannels, &encoding);
        channels = formatChannels == 1 ? 1 : 2;
        rate = static_cast<unsigned long>(formatRate);
        continue;
      }
      // Needs more bytes, or met damage it resyncs past with the bytes still to come.
      if (result != MPG123_OK) return;
      if (channels != 0 && audioBytes > 0)
        take(reinterpret_cast<const float*>(audio), audioBytes / (sizeof(float) * size_t(channels)));
    }
  }

  // The decoder is handed whole frames only, which lets it decode each as soon as it is in.
  // Bytes that are no frame (a trailing tag) go one by one, for it to skip.
  std::vector<uint8_t> carry;

  void decode(const uint8_t* bytes, size_t size) {
    if (!decoder) return;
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
    if (decoder && !carry.empty()) feed(carry.data(), carry.size());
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
  PlayedDecode decode([&meter](const float* frames, size_t count, int channels, unsigned long rate) {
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
