#pragma once
// One stream's FFmpeg decoder: packets in, frames out, failures as the runtime's codec codes.

#include "platform/com/HResult.h"

#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace wmf {

class Decoder {
 public:
  using FrameHandler = std::function<HRESULT(const AVFrame*)>;

  // The stream's decoder, or null with the reason in *failure (codec missing or unusable).
  static std::unique_ptr<Decoder> Open(const AVStream* stream, HRESULT* failure);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Decodes one packet (null: the end, giving what the decoder still holds) and hands each
  // frame to onFrame; the first failure ends the call.
  HRESULT decode(const AVPacket* packet, const FrameHandler& onFrame);

  const AVCodecContext* context() const { return context_; }

 private:
  Decoder(AVCodecContext* context, AVFrame* frame, HRESULT codecError);

  AVCodecContext* context_;
  AVFrame* frame_;
  HRESULT codecError_;
};

}  // namespace wmf
