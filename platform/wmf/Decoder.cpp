/*
 * Wraps one libavcodec decoder. Open finds and opens it and picks, by video or audio, the codes
 * its failures will carry; decode then sends one packet and hands out the frames that come back
 * before another packet is sent. A null packet starts the draining, after which further calls
 * succeed without giving frames.
 */
#include "platform/wmf/Decoder.h"

#include "platform/com/NsError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace wmf {

std::unique_ptr<Decoder> Decoder::Open(const AVStream* stream, HRESULT* failure) {
  const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  const HRESULT missing = video ? NS_E_VIDEO_CODEC_NOT_INSTALLED : NS_E_AUDIO_CODEC_NOT_INSTALLED;
  const HRESULT codecError = video ? NS_E_VIDEO_CODEC_ERROR : NS_E_AUDIO_CODEC_ERROR;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    *failure = missing;
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  // Both free functions accept a pointer to null, so one branch covers either allocation failing.
  if (!context || !frame) {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    *failure = E_OUTOFMEMORY;
    return nullptr;
  }
  // One thread: output does not depend on timing, and FFmpeg's messages stay on the calling thread.
  context->thread_count = 1;
  context->pkt_timebase = stream->time_base;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    *failure = codecError;
    return nullptr;
  }
  *failure = S_OK;
  return std::unique_ptr<Decoder>(new Decoder(context, frame, codecError));
}

Decoder::Decoder(AVCodecContext* context, AVFrame* frame, HRESULT codecError)
    : context_(context), frame_(frame), codecError_(codecError) {}

Decoder::~Decoder() {
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

HRESULT Decoder::decode(const AVPacket* packet, const FrameHandler& onFrame) {
  int result = avcodec_send_packet(context_, packet);
  if (result == AVERROR_EOF) return S_OK;  // already drained
  if (result < 0) return result == AVERROR(ENOMEM) ? E_OUTOFMEMORY : codecError_;
  for (;;) {
    result = avcodec_receive_frame(context_, frame_);
    // EAGAIN means the decoder wants another packet before it gives more frames; EOF ends a drain.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return S_OK;
    if (result < 0) return result == AVERROR(ENOMEM) ? E_OUTOFMEMORY : codecError_;
    const HRESULT hr = onFrame(frame_);
    // The frame's data is released here, so onFrame must copy or reference what it wants to keep.
    av_frame_unref(frame_);
    if (FAILED(hr)) return hr;
  }
}

}  // namespace wmf
