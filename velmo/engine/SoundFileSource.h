#pragma once
// libsndfile's reader behind PcmSource: every format libsndfile opens.

#include "velmo/engine/PcmReaders.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SoundFile.h"

#include <memory>

namespace velmo {

class SoundFileSource final : public PcmSource {
 public:
  // A file libsndfile cannot open fails with its reason, without the path.
  static Result<std::unique_ptr<SoundFileSource>> Open(const QString& path);

  int64_t frames() const override;
  int sampleRate() const override { return file_.info().samplerate; }
  int channels() const override { return file_.info().channels; }
  // Seekable formats whose frames decode apart from what precedes them (no Vorbis, Opus or MPEG).
  bool seeksExactly() const override;
  Result<> seek(int64_t frame) override;
  size_t readFrames(int16_t* out, size_t frames) override;
  // 24- and 32-bit integer data and float data (PCM, FLAC, ALAC) are wide.
  bool wideSamples() const override;
  size_t readFrames(float* out, size_t frames) override;
  bool lengthExact() const override { return true; }
  std::vector<int> channelMap() const override;
  uint64_t pcmBytes() const override { return file_.pcmBytes(); }
  const std::optional<SourceIdentity>& identity() const override { return file_.identity(); }
  const QString& tagFile() const override { return path_; }
  // Shown for a header libsndfile's count follows (HeaderLength::checked) and frames to count, and
  // for a FLAC stream libFLAC decodes to its stated total and MD5 sum; Unchecked for the rest.
  Result<Completeness> completeness() const override;

  // The open file itself, for the encode routines that read libsndfile's handle directly.
  const SoundFile& soundFile() const { return file_; }

 private:
  explicit SoundFileSource(const QString& path);
  template <typename Sample>
  size_t readInBlocks(Sample* out, size_t frames);

  QString path_;
  SoundFile file_;
  std::unique_ptr<SndFileReader> reader_;  // made at the first read
};

}  // namespace velmo
