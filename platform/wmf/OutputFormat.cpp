/*
 * Turns what FFmpeg knows about a stream into the form the reader advertises, in two steps.
 * DescribeAudio or DescribeVideo first checks the stream and fills a small struct; AudioMediaType
 * or VideoMediaType then builds the header and format block from that struct. The second step
 * checks nothing, so give it only a struct whose describing call returned true.
 */
#include "platform/wmf/OutputFormat.h"

#include "platform/wmf/WmGuids.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace wmf {
namespace {

// Copies the raw bytes of a format struct, so T must be trivially copyable.
template <class T>
std::vector<BYTE> BytesOf(const T& value) {
  std::vector<BYTE> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

constexpr DWORD FourCc(char a, char b, char c, char d) {
  return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

}  // namespace

bool DescribeAudio(const AVStream* stream, AudioOutput* out) {
  const AVCodecParameters* par = stream->codecpar;
  // The upper limit of 32767 channels keeps the block alignment, two bytes per channel, within a
  // WORD: 32767 * 2 = 65534.
  if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 || par->ch_layout.nb_channels > 0xFFFF / 2)
    return false;
  out->sampleRate = par->sample_rate;
  av_channel_layout_uninit(&out->layout);
  // Only a native-order layout carries a speaker mask. For the others FFmpeg's default for the
  // channel count takes its place, so six channels without an order become 5.1.
  if (par->ch_layout.order != AV_CHANNEL_ORDER_NATIVE || av_channel_layout_copy(&out->layout, &par->ch_layout) < 0)
    av_channel_layout_default(&out->layout, par->ch_layout.nb_channels);
  return true;
}

bool DescribeVideo(const AVStream* stream, const AVCodecContext* decoder, VideoOutput* out) {
  const AVCodecParameters* par = stream->codecpar;
  out->width = decoder && decoder->width > 0 ? decoder->width : par->width;
  out->height = decoder && decoder->height > 0 ? decoder->height : par->height;
  out->pixelFormat = decoder && decoder->pix_fmt != AV_PIX_FMT_NONE ? decoder->pix_fmt
                                                                       : static_cast<AVPixelFormat>(par->format);
  if (out->pixelFormat == AV_PIX_FMT_NONE) out->pixelFormat = AV_PIX_FMT_YUV420P;
  if (out->width <= 0 || out->height <= 0) return false;
  // Alignment 1 packs the rows without padding: 640x480 in YUV420P gives 460800 bytes. A negative
  // error code is caught by the final test.
  out->imageSize = av_image_get_buffer_size(out->pixelFormat, out->width, out->height, 1);
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  // Rounds to the nearest 100-ns unit: 30000/1001 frames per second gives 333667.
  out->frameTime = rate.num > 0 && rate.den > 0 ? av_rescale(10'000'000, rate.den, rate.num) : 0;
  return out->imageSize > 0;
}

OutputMediaType AudioMediaType(const AudioOutput& audio) {
  const WORD channels = static_cast<WORD>(audio.layout.nb_channels);
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = channels;
  wave.nSamplesPerSec = static_cast<DWORD>(audio.sampleRate);
  wave.nBlockAlign = static_cast<WORD>(channels * 2);
  wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
  wave.wBitsPerSample = 16;

  OutputMediaType type;
  type.header.majortype = WMMEDIATYPE_Audio;
  type.header.subtype = WMMEDIASUBTYPE_PCM;
  type.header.bFixedSizeSamples = 1;
  type.header.bTemporalCompression = 0;
  type.header.lSampleSize = wave.nBlockAlign;
  type.header.formattype = WMFORMAT_WaveFormatEx;
  if (channels <= 2) {
    type.format = BytesOf(wave);
  } else {
    WAVEFORMATEXTENSIBLE extensible{};
    extensible.Format = wave;
    extensible.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    extensible.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    extensible.wValidBitsPerSample = 16;
    // Outside native order the union need not hold a mask, so 0 is reported and the speaker
    // positions stay unassigned.
    extensible.dwChannelMask =
        audio.layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<DWORD>(audio.layout.u.mask) : 0;
    extensible.SubFormat = WMMEDIASUBTYPE_PCM;
    type.format = BytesOf(extensible);
  }
  type.header.cbFormat = static_cast<ULONG>(type.format.size());
  return type;
}

OutputMediaType VideoMediaType(const AVStream* stream, const VideoOutput& video) {
  VIDEOINFOHEADER info{};
  info.rcSource = RECT{0, 0, video.width, video.height};
  info.rcTarget = info.rcSource;
  info.dwBitRate = static_cast<DWORD>(stream->codecpar->bit_rate);
  info.AvgTimePerFrame = video.frameTime;
  BITMAPINFOHEADER& bitmap = info.bmiHeader;
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.biWidth = video.width;
  bitmap.biHeight = video.height;
  bitmap.biPlanes = 1;
  bitmap.biBitCount = static_cast<WORD>(av_get_bits_per_pixel(av_pix_fmt_desc_get(video.pixelFormat)));
  const bool i420 = video.pixelFormat == AV_PIX_FMT_YUV420P;
  // FourCc puts the first letter in the lowest byte, so I420 becomes 0x30323449. Any other pixel
  // format gets 0 here and GUID_NULL as its subtype, which leaves the bit count and image size to
  // describe it.
  bitmap.biCompression = i420 ? FourCc('I', '4', '2', '0') : 0;
  bitmap.biSizeImage = static_cast<DWORD>(video.imageSize);

  OutputMediaType type;
  type.header.majortype = WMMEDIATYPE_Video;
  type.header.subtype = i420 ? WMMEDIASUBTYPE_I420 : GUID_NULL;
  type.header.bFixedSizeSamples = 1;
  type.header.bTemporalCompression = 0;
  type.header.lSampleSize = static_cast<ULONG>(video.imageSize);
  type.header.formattype = WMFORMAT_VideoInfo;
  type.format = BytesOf(info);
  type.header.cbFormat = static_cast<ULONG>(type.format.size());
  return type;
}

// The value-initialised header keeps cbFormat at 0, matching the empty format vector.
OutputMediaType OtherMediaType() {
  OutputMediaType type;
  type.header.majortype = GUID_NULL;
  type.header.subtype = GUID_NULL;
  type.header.formattype = GUID_NULL;
  return type;
}

}  // namespace wmf
