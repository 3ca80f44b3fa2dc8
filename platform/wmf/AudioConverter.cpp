/*
 * Turns decoded frames into interleaved 16-bit samples through one swresample context. convert has
 * configureFor keep or rebuild that context, then run does the conversion; drain calls run without
 * input to fetch what the context still buffers. The context lives on between frames because a
 * rate conversion carries samples from one frame into the next, so drain belongs after the last
 * convert.
 */
#include "platform/wmf/AudioConverter.h"

#include "platform/com/NsError.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace wmf {

AudioConverter::AudioConverter(int sampleRate, const AVChannelLayout& layout) : sampleRate_(sampleRate) {
  // If the copy fails, the default layout for the same channel count stands in, so blockAlign
  // still has its count.
  if (av_channel_layout_copy(&layout_, &layout) < 0) av_channel_layout_default(&layout_, layout.nb_channels);
}

AudioConverter::~AudioConverter() {
  swr_free(&swr_);
  av_channel_layout_uninit(&layout_);
  av_channel_layout_uninit(&inputLayout_);
}

HRESULT AudioConverter::configureFor(const AVFrame* frame) {
  AVChannelLayout input{};
  // Two channels of unspecified order, for example, are taken as stereo.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
    av_channel_layout_default(&input, frame->ch_layout.nb_channels);
  else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
    return E_OUTOFMEMORY;
  if (input.nb_channels <= 0 || frame->sample_rate <= 0) {
    av_channel_layout_uninit(&input);
    return NS_E_AUDIO_CODEC_ERROR;
  }
  if (swr_ && inputFormat_ == frame->format && inputRate_ == frame->sample_rate &&
      av_channel_layout_compare(&inputLayout_, &input) == 0) {
    av_channel_layout_uninit(&input);
    return S_OK;
  }
  swr_free(&swr_);
  av_channel_layout_uninit(&inputLayout_);
  // inputLayout_ takes over what input owns, so input must not be uninitialised from here on.
  inputLayout_ = input;
  inputFormat_ = frame->format;
  inputRate_ = frame->sample_rate;
  if (swr_alloc_set_opts2(&swr_, &layout_, AV_SAMPLE_FMT_S16, sampleRate_, &inputLayout_,
                          static_cast<AVSampleFormat>(inputFormat_), inputRate_, 0, nullptr) < 0 ||
      swr_init(swr_) < 0) {
    // With swr_ null the next frame sets up a new context whatever its format, and drain has
    // nothing to do.
    swr_free(&swr_);
    return NS_E_AUDIO_CODEC_ERROR;
  }
  return S_OK;
}

HRESULT AudioConverter::convert(const AVFrame* frame, std::vector<std::uint8_t>* out, std::int64_t* samples) {
  out->clear();
  *samples = 0;
  const HRESULT hr = configureFor(frame);
  if (FAILED(hr)) return hr;
  return run(const_cast<const std::uint8_t* const*>(frame->extended_data), frame->nb_samples, out, samples);
}

HRESULT AudioConverter::drain(std::vector<std::uint8_t>* out, std::int64_t* samples) {
  out->clear();
  *samples = 0;
  if (!swr_) return S_OK;
  return run(nullptr, 0, out, samples);
}

HRESULT AudioConverter::run(const std::uint8_t* const* input, int inputSamples, std::vector<std::uint8_t>* out,
                            std::int64_t* samples) {
  // An upper bound that includes buffered samples; the buffer is cut to the real count after the
  // conversion.
  const int capacity = swr_get_out_samples(swr_, inputSamples);
  if (capacity < 0) return NS_E_AUDIO_CODEC_ERROR;
  if (capacity == 0) return S_OK;
  out->resize(static_cast<std::size_t>(capacity) * blockAlign());
  std::uint8_t* planes[1] = {out->data()};
  const int converted = swr_convert(swr_, planes, capacity, const_cast<const std::uint8_t**>(input), inputSamples);
  if (converted < 0) {
    out->clear();
    return NS_E_AUDIO_CODEC_ERROR;
  }
  // 1024 stereo samples come to 4096 bytes.
  out->resize(static_cast<std::size_t>(converted) * blockAlign());
  *samples = converted;
  return S_OK;
}

}  // namespace wmf
