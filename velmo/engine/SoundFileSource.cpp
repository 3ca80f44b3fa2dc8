/*
 * Serves a file opened by libsndfile as a PcmSource. Open hands out an object only when the file
 * opened, so the other methods can use the handle without testing it. Seeking and reading act on
 * that one handle and share its position: a read goes on where the last seek or read left off.
 * Whether the source was whole is judged apart from the reading, from the header's length and, for
 * FLAC and Ogg, a check of the stream through the descriptor.
 */
#include "velmo/engine/SoundFileSource.h"

#include "velmo/engine/Downmix.h"
#include "velmo/engine/FlacCheck.h"
#include "velmo/engine/OggCheck.h"
#include "velmo/engine/SplitPlan.h"

#include <algorithm>

namespace velmo {
namespace {

// The most frames one libsndfile read asks for; sizes the float conversion buffer once.
constexpr size_t kFramesPerRead = 4096;

}  // namespace

SoundFileSource::SoundFileSource(const QString& path) : path_(path), file_(path) {}

Result<std::unique_ptr<SoundFileSource>> SoundFileSource::Open(const QString& path) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<SoundFileSource> source(new SoundFileSource(path));
  if (!source->file_.isOpen()) return Failure(source->file_.failure());
  return source;
}

int64_t SoundFileSource::frames() const { return std::max<int64_t>(file_.info().frames, 0); }

bool SoundFileSource::seeksExactly() const { return CanSplitSource(file_.info()); }

std::vector<int> SoundFileSource::channelMap() const { return SndFileChannelMap(file_.get(), channels()); }

Result<> SoundFileSource::seek(int64_t frame) {
  // sf_seek returns the new position, or -1 on failure, so anything but the frame asked for counts
  // as failed.
  if (sf_seek(file_.get(), frame, SEEK_SET) != frame) return Failure(QString::fromUtf8(sf_strerror(file_.get())));
  return {};
}

bool SoundFileSource::wideSamples() const { return HasWideSamples(file_.info()); }

template <typename Sample>
size_t SoundFileSource::readInBlocks(Sample* out, size_t frames) {
  if (!reader_) reader_ = std::make_unique<SndFileReader>(file_.get(), file_.info(), kFramesPerRead);
  const size_t channels = static_cast<size_t>(std::max(file_.info().channels, 1));
  size_t done = 0;
  while (done < frames) {
    // The reader was made for at most kFramesPerRead frames a call, so larger requests are split:
    // 10000 frames are read as 4096, 4096 and 1808.
    const size_t wanted = std::min(frames - done, kFramesPerRead);
    const size_t got = reader_->read(out + done * channels, wanted);
    done += got;
    // A short block ends the loop, and the caller sees the end or a read error only as a count
    // below what it asked for.
    if (got < wanted) break;
  }
  return done;
}

size_t SoundFileSource::readFrames(int16_t* out, size_t frames) { return readInBlocks(out, frames); }

size_t SoundFileSource::readFrames(float* out, size_t frames) { return readInBlocks(out, frames); }

Result<Completeness> SoundFileSource::completeness() const {
  const HeaderLength& header = file_.headerLength();
  if (header.cutShort) return Failure(QStringLiteral("the file is shorter than its header says"));
  if (!header.stated)
    return Failure(QStringLiteral("the file's header does not give its length: it may still be being written"));
  // FLAC and Ogg must be handled before header.checked is looked at: ReadHeaderLength leaves it
  // false for them, and they would end as Unchecked.
  if ((file_.info().format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) return CheckFlacStream(file_.descriptor());
  if ((file_.info().format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) return CheckOggStream(file_.descriptor());
  if (!header.checked || frames() == 0) return Completeness::Unchecked;
  return Completeness::Shown;
}

}  // namespace velmo
