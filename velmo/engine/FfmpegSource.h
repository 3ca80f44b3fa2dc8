#pragma once
// FFmpeg's reader behind PcmSource: what libsndfile does not read and FFmpeg decodes (MP4 with AAC
// or ALAC, Monkey's Audio, WavPack, TTA, Musepack, Matroska audio, DSD, AC-3, DTS and the rest).
// The samples are FFmpeg's own decode, with the encoder delay and padding its demuxers and
// decoders remove (MP4 edit lists, Opus pre-skip), as `ffmpeg -i SRC` gives them.

#include "velmo/engine/PcmSource.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

struct AVFrame;

namespace velmo {

struct CafFacts;

// What FFmpeg reads of a source's tags, for containers TagLib does not read (Matroska among them).
struct FfmpegMetadata {
  struct Picture {
    QString mimeType;
    QString comment;  // the picture stream's, "Cover (front)" as FFmpeg's muxers name a cover
    QByteArray data;
  };
  // Key and value as FFmpeg's demuxer gives them: the container's entries, then the audio stream's.
  std::vector<std::pair<QString, QString>> entries;
  std::vector<Picture> pictures;  // attached pictures, in stream order

  // The first value of a key, in any letter case; empty when there is none.
  QString value(const char* key) const;
};

class DecodeAhead;

class FfmpegSource final : public PcmSource {
 public:
  // Fails with FFmpeg's reason, without the path, when the file holds no audio stream FFmpeg
  // decodes (or FFmpeg's libraries cannot be loaded).
  static Result<std::unique_ptr<FfmpegSource>> Open(const QString& path);
  ~FfmpegSource() override;

  // The container's own figure: exact where lengthExact(), else for progress, the decode giving a
  // few frames more or fewer.
  int64_t frames() const override { return frames_; }
  int sampleRate() const override { return rate_; }
  int channels() const override { return channels_; }
  // Lossless codecs without priming whose every packet decodes alone, in containers that stamp
  // packets in samples (ALAC in MP4, WavPack, TTA): there a seek lands before the frame and the
  // decode is read up to it. Other sources are encoded whole and read from their start.
  bool seeksExactly() const override { return seeksExactly_; }
  Result<> seek(int64_t frame) override;
  size_t readFrames(int16_t* out, size_t frames) override;
  // The decoder's own format tells: 24- and 32-bit integers and float (AAC, Opus and Vorbis decode
  // to float) are wide.
  bool wideSamples() const override { return wide_; }
  size_t readFrames(float* out, size_t frames) override;
  // Where seeking is exact the stream is stamped in samples and its duration counts them: the
  // container's figure is the decode's. Elsewhere it is an estimate.
  // Decodes ahead on a thread of its own until the source is destroyed or seeks.
  void readAhead() override;
  bool lengthExact() const override { return seeksExactly_; }
  std::vector<int> channelMap() const override { return channelMap_; }
  uint64_t pcmBytes() const override;
  const std::optional<SourceIdentity>& identity() const override { return identity_; }
  // The container's length is an estimate and no stream checksum is verified here, so nothing
  // read through FFmpeg can show it was read whole: it is encoded and kept. An Ogg stream is
  // checked page by page (CheckOggStream) and fails when it is damaged or cut.
  Result<Completeness> completeness() const override;
  const QString& tagFile() const override { return path_; }
  FfmpegMetadata metadata() const;
  // Whether its codec drops information (AAC, Vorbis, Opus, MP3, AC-3...), as FFmpeg describes it.
  bool lossy() const;
  // Whether its audio is MPEG audio layer III, and the name of FFmpeg's demuxer that read the file:
  // the registry tells a bare MP3 stream from MP3 audio in another container by them.
  bool codecIsMp3() const;
  QString demuxerName() const;

 private:
  struct Contexts;
  explicit FfmpegSource(const QString& path);
  Result<> open();
  void takeCafLength(const CafFacts& caf);
  // Decodes the next frame of the stream, held in the contexts until it is read, its first sample's
  // timestamp into pendingStart_; false at the end of the stream.
  bool decodeMore();
  // The decode of the stream's next frame into frame; false at its end. Raises velmo::Exception.
  // Runs on the DecodeAhead's thread while there is one.
  bool decodeInto(AVFrame* frame);
  template <typename Sample>
  size_t readDecoded(Sample* out, size_t frames);

  QString path_;
  std::optional<SourceIdentity> identity_;
  std::unique_ptr<Contexts> contexts_;
  int64_t frames_ = 0;
  int rate_ = 0;
  int channels_ = 0;
  std::vector<int> channelMap_;
  size_t pendingFrames_ = 0;       // frames of the decoded frame held
  size_t pendingRead_ = 0;         // of them already read
  int64_t pendingStart_ = 0;      // the stream's timestamp of pending_'s first frame
  int64_t firstStamp_ = 0;        // the timestamp of the stream's first frame
  bool seeksExactly_ = false;
  bool wide_ = false;
  bool cutShows_ = false;  // a packet read short fails the read: the file was cut (MP4, see decodeInto)
  int64_t leastFrames_ = 0;    // fewer decoded from the start is a cut (CAF, see takeCafLength)
  int64_t decodedFrames_ = 0;  // decoded from the start
  bool started_ = false;  // something was decoded
  bool ended_ = false;
  // Declared after contexts_, so that it stops before they are freed.
  std::unique_ptr<DecodeAhead> ahead_;
};

}  // namespace velmo
