// beInitStream, beEncodeChunk(Float), beDeinitStream and beCloseStream over one lame_t per stream.
#include "lame_enc/KeptTag.h"
#include "lame_enc/LameConfig.h"
#include "lame_enc/lame_enc.h"

#include <lame/lame.h>
#include <new>
#include <vector>

// Created by beInitStream and freed by beCloseStream. The two vectors live here so that their
// memory is reused from chunk to chunk.
struct be_stream {
  lame_t flags;
  int channels;
  // The capacity in bytes that each encode and flush call assumes pOutput has, whatever the caller
  // really allocated.
  uint32_t bufferSize;
  std::vector<float> left, right;  // a float chunk's channels apart, as LAME's float input takes them
};

namespace lame_enc {

// One frame per thread, so beWriteVBRHeader finds the tag only on the thread that flushed the
// stream.
std::vector<uint8_t>& KeptTagFrame() {
  thread_local std::vector<uint8_t> frame;
  return frame;
}

namespace {

BE_ERR EncodeResult(int produced, uint32_t* pdwOutput) {
  // Zero bytes is a success too: LAME may hold input back until it has enough for a frame.
  if (produced >= 0) {
    *pdwOutput = static_cast<uint32_t>(produced);
    return BE_ERR_SUCCESSFUL;
  }
  *pdwOutput = 0;
  return produced == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
}

void KeepTagFrame(lame_t flags) {
  std::vector<uint8_t>& kept = KeptTagFrame();
  kept.clear();
  // With no buffer, LAME returns the size the frame needs, or 0 when there is no tag.
  const size_t size = lame_get_lametag_frame(flags, nullptr, 0);
  if (size == 0) return;
  kept.resize(size);
  // Keeps all of the frame or nothing, so a partial tag never reaches a file.
  if (lame_get_lametag_frame(flags, kept.data(), kept.size()) != size) kept.clear();
}

}  // namespace
}  // namespace lame_enc

extern "C" {

BE_ERR beInitStream(const BE_CONFIG* pbeConfig, uint32_t* dwSamples, uint32_t* dwBufferSize,
                    PHBE_STREAM phbeStream) {
  // A tag of an earlier stream must never land in this stream's file.
  lame_enc::KeptTagFrame().clear();
  // The kept tag is already cleared, so even a call refused here forgets the previous stream's
  // tag.
  if (!pbeConfig || !dwSamples || !dwBufferSize || !phbeStream)
    return BE_ERR_INVALID_FORMAT_PARAMETERS;

  lame_t flags = lame_init();
  if (!flags) return BE_ERR_NO_MORE_HANDLES;
  lame_enc::SilenceLame(flags);
  BE_ERR result = lame_enc::ConfigureLame(flags, *pbeConfig);
  if (result == BE_ERR_SUCCESSFUL && lame_init_params(flags) < 0)
    result = BE_ERR_INVALID_FORMAT_PARAMETERS;
  auto* stream = result == BE_ERR_SUCCESSFUL ? new (std::nothrow) be_stream{} : nullptr;
  // No be_stream owns the lame_t yet, so it must be closed here. A successful result at this point
  // means the allocation failed.
  if (!stream) {
    lame_close(flags);
    return result == BE_ERR_SUCCESSFUL ? BE_ERR_NO_MORE_HANDLES : result;
  }

  // One chunk is the input of one output frame, so every call yields about one frame.
  const uint64_t inRate = pbeConfig->format.LHV1.dwSampleRate;
  const uint64_t outRate = static_cast<uint64_t>(lame_get_out_samplerate(flags));
  const uint64_t frameSize = static_cast<uint64_t>(lame_get_framesize(flags));
  // Rounded up so a chunk never falls short of a frame: 48000 Hz in, 44100 Hz out and 1152 samples
  // per frame give 1254, not 1253.
  const uint64_t framesPerChunk = (frameSize * inRate + outRate - 1) / outRate;
  stream->flags = flags;
  stream->channels = lame_get_num_channels(flags);
  // LAME's worst case for n samples per channel is 1.25 n + 7200 bytes; n counts output samples.
  const uint64_t outSamples = (framesPerChunk * outRate + inRate - 1) / inRate + frameSize;
  // Continuing that example, 1254 input samples make 1153 output samples, plus one frame of 1152
  // is 2305, and the buffer is 2305 + 576 + 7200 = 10081 bytes.
  stream->bufferSize = static_cast<uint32_t>(outSamples + outSamples / 4 + 7200);

  *dwSamples = static_cast<uint32_t>(framesPerChunk) * static_cast<uint32_t>(stream->channels);
  *dwBufferSize = stream->bufferSize;
  *phbeStream = stream;
  return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM hbeStream, uint32_t nSamples, const short* pSamples,
                     uint8_t* pOutput, uint32_t* pdwOutput) {
  if (!hbeStream) return BE_ERR_INVALID_HANDLE;
  if (!pOutput || !pdwOutput || (nSamples != 0 && !pSamples))
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // nSamples counts all channels together: 2304 in stereo are 1152 frames. An odd sample left over
  // is dropped.
  const int frames = static_cast<int>(nSamples / static_cast<uint32_t>(hbeStream->channels));
  // Mono passes the same samples as left and right, because the call for separate channels takes
  // two pointers.
  const int produced =
      hbeStream->channels == 1
          ? lame_encode_buffer(hbeStream->flags, pSamples, pSamples, frames, pOutput,
                               static_cast<int>(hbeStream->bufferSize))
          : lame_encode_buffer_interleaved(hbeStream->flags, const_cast<short*>(pSamples), frames,
                                           pOutput, static_cast<int>(hbeStream->bufferSize));
  return lame_enc::EncodeResult(produced, pdwOutput);
}

// LAME's float input expects the range of 16-bit samples, about -32768 to 32767, and nothing here
// rescales it.
BE_ERR beEncodeChunkFloat(HBE_STREAM hbeStream, uint32_t nSamples, const float* pSamples,
                          uint8_t* pOutput, uint32_t* pdwOutput) {
  if (!hbeStream) return BE_ERR_INVALID_HANDLE;
  if (!pOutput || !pdwOutput || (nSamples != 0 && !pSamples))
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const auto frames = static_cast<size_t>(nSamples / static_cast<uint32_t>(hbeStream->channels));
  const float* left = pSamples;
  const float* right = pSamples;
  if (hbeStream->channels == 2) {
    hbeStream->left.resize(frames);
    hbeStream->right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      hbeStream->left[i] = pSamples[2 * i];
      hbeStream->right[i] = pSamples[2 * i + 1];
    }
    left = hbeStream->left.data();
    right = hbeStream->right.data();
  }
  const int produced = lame_encode_buffer_float(hbeStream->flags, left, right, static_cast<int>(frames), pOutput,
                                                static_cast<int>(hbeStream->bufferSize));
  return lame_enc::EncodeResult(produced, pdwOutput);
}

// Call it once after the last chunk and before beCloseStream. The caller must write the returned
// bytes to the file as well.
BE_ERR beDeinitStream(HBE_STREAM hbeStream, uint8_t* pOutput, uint32_t* pdwOutput) {
  if (!hbeStream) return BE_ERR_INVALID_HANDLE;
  if (!pOutput || !pdwOutput) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const int produced =
      lame_encode_flush(hbeStream->flags, pOutput, static_cast<int>(hbeStream->bufferSize));
  const BE_ERR result = lame_enc::EncodeResult(produced, pdwOutput);
  // The tag describes the whole stream, so it is fetched only after the flush.
  if (result == BE_ERR_SUCCESSFUL) lame_enc::KeepTagFrame(hbeStream->flags);
  return result;
}

// Either pointer may be null. The padding is final only after the flush, so ask between
// beDeinitStream and beCloseStream.
BE_ERR beGetDelayAndPadding(HBE_STREAM hbeStream, int* delay, int* padding) {
  if (!hbeStream) return BE_ERR_INVALID_HANDLE;
  if (delay) *delay = lame_get_encoder_delay(hbeStream->flags);
  if (padding) *padding = lame_get_encoder_padding(hbeStream->flags);
  return BE_ERR_SUCCESSFUL;
}

// The handle is invalid afterwards, but the kept tag lies outside the stream and survives for
// beWriteVBRHeader.
BE_ERR beCloseStream(HBE_STREAM hbeStream) {
  if (!hbeStream) return BE_ERR_INVALID_HANDLE;
  lame_close(hbeStream->flags);
  delete hbeStream;
  return BE_ERR_SUCCESSFUL;
}

}  // extern "C"
