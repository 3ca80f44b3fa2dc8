#include "velmo/engine/FfmpegSource.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/CafChunks.h"
#include "velmo/engine/DecodeAhead.h"
#include "velmo/engine/Downmix.h"
#include "velmo/engine/FfmpegLibrary.h"
#include "velmo/engine/FfmpegSamples.h"
#include "velmo/engine/OggCheck.h"
#include "velmo/engine/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace velmo {
namespace {

// The size of the buffer FFmpeg reads the file through.
constexpr int kIoBufferSize = 64 * 1024;

[[noreturn]] void ReadFailed() { throw Exception(QStringLiteral("Erreur de lecture")); }

QString ErrorText(const FfmpegCalls& av, int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

// FFmpeg reads the descriptor this reader opened, so the file read is the one whose identity it
// keeps, whatever is renamed over its name meanwhile.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const int fd = *static_cast<int*>(opaque);
  ssize_t got;
  do got = ::read(fd, buffer, size_t(size));
  while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  return got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// The stream's length in frames at its rate, from the stream's duration or the file's.
int64_t FramesOf(const AVFormatContext& format, const AVStream& stream, int rate) {
  if (stream.duration > 0 && stream.time_base.den > 0)
    return int64_t(static_cast<__int128>(stream.duration) * stream.time_base.num * rate / stream.time_base.den);
  if (format.duration > 0) return int64_t(static_cast<__int128>(format.duration) * rate / AV_TIME_BASE);
  return 0;
}

void AddEntries(const FfmpegCalls& av, const AVDictionary* dictionary, FfmpegMetadata& metadata) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av.dictGet(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
    metadata.entries.emplace_back(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
}

const char* PictureMimeType(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MJPEG: return "image/jpeg";
    case AV_CODEC_ID_PNG: return "image/png";
    case AV_CODEC_ID_BMP: return "image/bmp";
    case AV_CODEC_ID_GIF: return "image/gif";
    case AV_CODEC_ID_WEBP: return "image/webp";
    default: return nullptr;
  }
}

// Whether seeking lands exactly in this stream: a lossless codec without priming whose packets each
// decode alone (no state carried over from the one before), stamped in samples at its own rate, in
// a file whose reads can seek. Matroska stamps in milliseconds, lossy codecs prime their decoders:
// neither is exact. Monkey's Audio stays read from its start: FFmpeg writes none, so no file of it
// made here shows its seeks landing exactly.
bool SeeksExactlyIn(const AVFormatContext& format, const AVStream& stream, int rate) {
  switch (stream.codecpar->codec_id) {
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_TTA:
      break;
    default:
      return false;
  }
  return stream.time_base.num == 1 && stream.time_base.den == rate && format.pb && format.pb->seekable;
}

}  // namespace

QString FfmpegMetadata::value(const char* key) const {
  for (const auto& [name, text] : entries)
    if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return text;
  return {};
}

// FFmpeg's contexts of one open source, each freed by its own call.
struct FfmpegSource::Contexts {
  const FfmpegCalls* av = nullptr;
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool draining = false;

  ~Contexts() {
    if (av) {
      av->frameFree(&frame);
      av->packetFree(&packet);
      av->codecFreeContext(&codec);
      av->closeInput(&format);
      if (io) av->freep(&io->buffer);
      av->ioContextFree(&io);
    }
    if (fd >= 0) ::close(fd);
  }
};

FfmpegSource::FfmpegSource(const QString& path) : path_(path), contexts_(std::make_unique<Contexts>()) {}

FfmpegSource::~FfmpegSource() = default;

Result<std::unique_ptr<FfmpegSource>> FfmpegSource::Open(const QString& path) {
  std::unique_ptr<FfmpegSource> source(new FfmpegSource(path));
  if (const Result<> opened = source->open(); !opened) return opened.failure();
  return source;
}

Result<> FfmpegSource::open() {
  Contexts& c = *contexts_;
  const Result<int> fd = OpenRegularFile(path_);
  if (!fd) return fd.failure();
  c.fd = *fd;
  identity_ = IdentityOfOpenFile(c.fd);
  c.av = Ffmpeg();
  if (!c.av) return Failure(QStringLiteral("FFmpeg cannot be loaded: %1").arg(QString::fromLocal8Bit(FfmpegFailure())));
  const FfmpegCalls& av = *c.av;

  auto* buffer = static_cast<unsigned char*>(av.malloc(kIoBufferSize));
  if (buffer) c.io = av.ioAllocContext(buffer, kIoBufferSize, 0, &c.fd, ReadPacket, nullptr, SeekFile);
  if (!c.io) {
    av.freep(&buffer);
    return Failure(QStringLiteral("out of memory"));
  }
  c.format = av.formatAllocContext();
  if (!c.format) return Failure(QStringLiteral("out of memory"));
  c.format->pb = c.io;
  c.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (const int error = av.openInput(&c.format, nullptr, nullptr, nullptr); error < 0) return Failure(ErrorText(av, error));
  if (const int error = av.findStreamInfo(c.format, nullptr); error < 0) return Failure(ErrorText(av, error));
  const AVCodec* decoder = nullptr;
  c.stream = av.findBestStream(c.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (c.stream == AVERROR_DECODER_NOT_FOUND) return Failure(QStringLiteral("no decoder for its audio"));
  if (c.stream < 0) return Failure(QStringLiteral("no audio stream"));
  const AVStream& stream = *c.format->streams[c.stream];
  c.codec = av.codecAllocContext(decoder);
  if (!c.codec) return Failure(QStringLiteral("out of memory"));
  if (const int error = av.parametersToContext(c.codec, stream.codecpar); error < 0) return Failure(ErrorText(av, error));
  if (const int error = av.codecOpen(c.codec, decoder, nullptr); error < 0) return Failure(ErrorText(av, error));
  c.packet = av.packetAlloc();
  c.frame = av.frameAlloc();
  if (!c.packet || !c.frame) return Failure(QStringLiteral("out of memory"));

  rate_ = c.codec->sample_rate;
  channels_ = c.codec->ch_layout.nb_channels;
  if (rate_ <= 0 || channels_ <= 0) return Failure(QStringLiteral("its audio has no sample rate or no channels"));
  if (c.codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
    channelMap_ = ChannelMapOfMask(c.codec->ch_layout.u.mask, channels_);
  frames_ = std::max<int64_t>(FramesOf(*c.format, stream, rate_), 0);
  seeksExactly_ = frames_ > 0 && SeeksExactlyIn(*c.format, stream, rate_);
  wide_ = IsWideSampleFormat(c.codec->sample_fmt);
  if (const std::optional<CafFacts> caf = ReadCafFacts(c.fd)) takeCafLength(*caf);
  cutShows_ = !seeksExactly_ && demuxerName().startsWith(QLatin1String("mov,mp4,"));
  if (stream.start_time != AV_NOPTS_VALUE) firstStamp_ = stream.start_time;
  return {};
}

// A CAF's packet table states its packets' frames, but FFmpeg's writer counts the last packet whole
// where it decodes shorter: the length is no exact one, and a decode that ends short of the last
// packet's first frame lost packets to a cut (one cut between packets ends without an error).
// Frames before the audio, which the decode leaves out, would blur that count: then none is made.
void FfmpegSource::takeCafLength(const CafFacts& caf) {
  seeksExactly_ = false;
  if (caf.validFrames && caf.framesPerPacket > 0 && caf.primingFrames == 0)
    leastFrames_ = std::max<int64_t>(*caf.validFrames - int64_t(caf.framesPerPacket) + 1, 0);
}

FfmpegMetadata FfmpegSource::metadata() const {
  const Contexts& c = *contexts_;
  FfmpegMetadata metadata;
  AddEntries(*c.av, c.format->metadata, metadata);
  AddEntries(*c.av, c.format->streams[c.stream]->metadata, metadata);
  for (unsigned i = 0; i < c.format->nb_streams; ++i) {
    const AVStream& stream = *c.format->streams[i];
    const char* mime = PictureMimeType(stream.codecpar->codec_id);
    if (!(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) || !mime || stream.attached_pic.size <= 0) continue;
    const AVDictionaryEntry* comment = c.av->dictGet(stream.metadata, "comment", nullptr, 0);
    metadata.pictures.push_back({QString::fromLatin1(mime), comment ? QString::fromUtf8(comment->value) : QString(),
                                 QByteArray(reinterpret_cast<const char*>(stream.attached_pic.data),
                                            qsizetype(stream.attached_pic.size))});
  }
  return metadata;
}

bool FfmpegSource::lossy() const {
  const AVCodecID codec = contexts_->codec->codec_id;
  // FFmpeg counts DSD as lossy for its decode, a low-pass filter down to PCM; the file itself holds a
  // master's bits, no lossy encoder's output, so it is no lossy generation.
  if (codec >= AV_CODEC_ID_DSD_LSBF && codec <= AV_CODEC_ID_DSD_MSBF_PLANAR) return false;
  const AVCodecDescriptor* descriptor = contexts_->av->codecDescriptorGet(codec);
  return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY);
}

bool FfmpegSource::codecIsMp3() const { return contexts_->codec->codec_id == AV_CODEC_ID_MP3; }

QString FfmpegSource::demuxerName() const {
  const AVInputFormat* format = contexts_->format->iformat;
  return format && format->name ? QString::fromLatin1(format->name) : QString();
}

Result<Completeness> FfmpegSource::completeness() const {
  if (IsOggStream(contexts_->fd)) return CheckOggStream(contexts_->fd);
  return Completeness::Unchecked;
}

uint64_t FfmpegSource::pcmBytes() const { return uint64_t(frames_) * uint64_t(channels_) * 2; }

void FfmpegSource::readAhead() {
  // Frames of a few thousand samples each: some hundred milliseconds of audio are held ahead.
  constexpr size_t kFramesAhead = 32;
  if (!ahead_ && !ended_)
    ahead_ = std::make_unique<DecodeAhead>(*contexts_->av, [this](AVFrame* frame) { return decodeInto(frame); },
                                           kFramesAhead);
}

Result<> FfmpegSource::seek(int64_t frame) {
  // The decoder is this thread's again, and what was decoded ahead is of the old position.
  ahead_.reset();
  // Where seeking is not exact, only the start, where nothing has been read yet, is a place this
  // reader lands on exactly.
  if (frame == 0 && !started_) return {};
  const Failure cannot(QStringLiteral("this source cannot be read from frame %1").arg(frame));
  if (!seeksExactly_ || frame < 0 || frame > frames_) return cannot;
  Contexts& c = *contexts_;
  const FfmpegCalls& av = *c.av;
  // The stream's timestamps count its frames: the demuxer goes to the packet that holds the frame
  // or one before it, and the decode is read forward to the frame itself.
  const int64_t stamp = firstStamp_ + frame;
  if (av.seekFrame(c.format, c.stream, stamp, AVSEEK_FLAG_BACKWARD) < 0) return cannot;
  av.flushBuffers(c.codec);
  c.draining = false;
  ended_ = false;
  for (;;) {
    try {
      if (!decodeMore()) {
        // At or past the end: nothing is left to read.
        ended_ = true;
        return {};
      }
    } catch (const Exception&) {
      return cannot;
    }
    if (pendingStart_ == AV_NOPTS_VALUE || pendingStart_ > stamp) return cannot;
    if (stamp < pendingStart_ + int64_t(pendingFrames_)) {
      pendingRead_ = size_t(stamp - pendingStart_);
      return {};
    }
  }
}

bool FfmpegSource::decodeMore() {
  Contexts& c = *contexts_;
  started_ = true;
  c.av->frameUnref(c.frame);
  pendingFrames_ = pendingRead_ = 0;
  if (!(ahead_ ? ahead_->next(c.frame) : decodeInto(c.frame))) {
    if (decodedFrames_ < leastFrames_) ReadFailed();
    return false;
  }
  pendingStart_ = c.frame->pts != AV_NOPTS_VALUE ? c.frame->pts : c.frame->best_effort_timestamp;
  if (c.frame->ch_layout.nb_channels != channels_ || c.frame->sample_rate != rate_) ReadFailed();
  pendingFrames_ = size_t(std::max(c.frame->nb_samples, 0));
  decodedFrames_ += int64_t(pendingFrames_);
  return true;
}

bool FfmpegSource::decodeInto(AVFrame* frame) {
  Contexts& c = *contexts_;
  const FfmpegCalls& av = *c.av;
  for (;;) {
    const int received = av.receiveFrame(c.codec, frame);
    if (received == 0) return true;
    if (received == AVERROR_EOF) return false;
    if (received != AVERROR(EAGAIN)) ReadFailed();
    if (c.draining) return false;
    const int read = av.readFrame(c.format, c.packet);
    if (read == AVERROR_EOF) {
      c.draining = true;
      av.sendPacket(c.codec, nullptr);  // the decoder gives up what it still holds
      continue;
    }
    if (read < 0) ReadFailed();
    // An MP4's index gives every packet's size: one read short is where the file was cut. Where the
    // length is exact, the count of frames read tells that already, and says how much was read.
    if (c.packet->stream_index == c.stream && (c.packet->flags & AV_PKT_FLAG_CORRUPT) && cutShows_) {
      av.packetUnref(c.packet);
      ReadFailed();
    }
    if (c.packet->stream_index == c.stream) {
      // A packet the decoder refuses is passed over, as FFmpeg's own tool does; what follows decodes.
      const int sent = av.sendPacket(c.codec, c.packet);
      if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        av.packetUnref(c.packet);
        ReadFailed();
      }
    }
    av.packetUnref(c.packet);
  }
}

template <typename Sample>
size_t FfmpegSource::readDecoded(Sample* out, size_t frames) {
  const auto channels = size_t(channels_);
  size_t done = 0;
  while (done < frames) {
    if (pendingRead_ == pendingFrames_) {
      if (ended_ || !decodeMore()) {
        ended_ = true;
        break;
      }
      continue;
    }
    const size_t taken = std::min(pendingFrames_ - pendingRead_, frames - done);
    bool copied;
    if constexpr (std::is_same_v<Sample, float>)
      copied = CopyScaled(*contexts_->frame, channels_, pendingRead_, taken, out + done * channels);
    else
      copied = CopyPcm16(*contexts_->frame, channels_, pendingRead_, taken, out + done * channels);
    if (!copied) ReadFailed();
    pendingRead_ += taken;
    done += taken;
  }
  return done;
}

size_t FfmpegSource::readFrames(int16_t* out, size_t frames) { return readDecoded(out, frames); }

size_t FfmpegSource::readFrames(float* out, size_t frames) { return readDecoded(out, frames); }

}  // namespace velmo
