#include "velmo/engine/MP3export.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/WriteAll.h"
#include "velmo/engine/BeConfig.h"
#include "velmo/engine/PcmReaders.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SampleConversion.h"
#include "velmo/engine/SourceLength.h"
#include "velmo/engine/WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace velmo {
namespace {

constexpr uint64_t kChunksPerProgress = 128;
// Chunks read at once: fewer, larger reads; a divisor of kChunksPerProgress.
constexpr size_t kChunksPerRead = 16;

[[noreturn]] void Fail(const char16_t* message) { throw Exception(QString::fromUtf16(message)); }

// One LAME stream for one call, released on every way out.
class LameStream {
 public:
  // Fails with why LAME refuses the settings.
  Result<> open(const EncoderSettings& settings) {
    const BE_CONFIG config = BuildBeConfig(settings);
    const BE_ERR error = beInitStream(&config, &samplesPerChunk_, &bufferSize_, &stream_);
    if (error == BE_ERR_SUCCESSFUL) return {};
    stream_ = nullptr;
    return Failure(BeConfigRefusalReason(config, error));
  }
  ~LameStream() {
    if (stream_) beCloseStream(stream_);
  }

  uint32_t samplesPerChunk() const { return samplesPerChunk_; }
  uint32_t bufferSize() const { return bufferSize_; }
  HBE_STREAM get() const { return stream_; }

 private:
  HBE_STREAM stream_ = nullptr;
  uint32_t samplesPerChunk_ = 0;
  uint32_t bufferSize_ = 0;
};

// What one call's stream of PCM frames is read from, written to and reported to.
struct ChunkEncode {
  FrameReader& reader;
  int sourceChannels;
  int lameChannels;
  const std::vector<int>& channelMap;  // the source's, empty when it declares none
  uint64_t total;  // sample bytes of the source
  bool totalKnown;  // false for formats of unknown length, whose end is where the data ends
  const void* inputHandle;
  int output;
  const TEncodeProgressEvent& progress;
  LoudnessMeter* loudness;  // null when not measuring
};

// MP3 bytes gathered in blocks, so the file gets a few large writes rather than one small one per
// chunk. Flushed before every progress report, so whoever looks at the file then sees all of it.
class PendingOutput {
 public:
  // chunkRoom: the most bytes one chunk yields (LAME's buffer size).
  PendingOutput(int fd, size_t chunkRoom) : fd_(fd) { bytes_.resize(kFlushAt + chunkRoom); }

  // Room for one beEncodeChunk's output.
  uint8_t* room() { return bytes_.data() + used_; }
  void add(uint32_t produced) {
    used_ += produced;
    if (used_ >= kFlushAt) flush();
  }
  void flush() {
    if (used_ == 0) return;
    if (!WriteAll(fd_, bytes_.data(), used_)) Fail(u"Erreur d'écriture");
    used_ = 0;
    // Starts the disk writes of what the file holds now, while encoding goes on, so the fsync that
    // makes the file safe to rename at the end has little left to wait for. Only a hint: a pipe or a
    // file system without it refuses, and nothing changes.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

 private:
  static constexpr size_t kFlushAt = 64 * 1024;
  int fd_;
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

BE_ERR EncodeSamples(LameStream& lame, uint32_t count, const int16_t* samples, uint8_t* room, uint32_t* produced) {
  return beEncodeChunk(lame.get(), count, samples, room, produced);
}
BE_ERR EncodeSamples(LameStream& lame, uint32_t count, const float* samples, uint8_t* room, uint32_t* produced) {
  return beEncodeChunkFloat(lame.get(), count, samples, room, produced);
}

// The meter, when there is one, decodes every byte LAME writes as it comes.
template <typename Sample>
void EncodeOneChunk(LameStream& lame, const Sample* samples, uint32_t count, PendingOutput& output,
                    LoudnessMeter* loudness) {
  uint32_t produced = 0;
  if (EncodeSamples(lame, count, samples, output.room(), &produced) != BE_ERR_SUCCESSFUL)
    Fail(u"Echec de l'encodage");
  if (loudness) loudness->addMp3(output.room(), produced);
  output.add(produced);
}

// The meter measures the MP3 as it plays, from the stream's first byte on.
void StartPlayed(const LameStream& lame, LoudnessMeter* loudness, const EncoderSettings& settings) {
  if (!loudness) return;
  int delay = 0;
  beGetDelayAndPadding(lame.get(), &delay, nullptr);
  loudness->startPlayed(delay, settings.dwSampleRate);
}

// Reads several chunks at a time, then converts and encodes them chunk by chunk (the same chunks,
// progress reports and stop points as reading one chunk at a time), then flushes. Stopped when the
// callback cancelled. Sample: int16_t, or float for a reader of wide samples.
template <typename Sample>
EncodeOutcome EncodeChunks(LameStream& lame, const ChunkEncode& encode) {
  const size_t chunkFrames = lame.samplesPerChunk() / static_cast<uint32_t>(encode.lameChannels);
  const size_t blockFrames = chunkFrames * kChunksPerRead;
  const uint64_t frameBytes = 2 * static_cast<uint64_t>(encode.sourceChannels);
  const auto lameChannels = static_cast<size_t>(encode.lameChannels);
  const auto sourceChannels = static_cast<size_t>(encode.sourceChannels);
  constexpr bool wide = std::is_same_v<Sample, float>;
  std::vector<Sample> input(blockFrames * lameChannels);
  std::vector<Sample> source;
  std::unique_ptr<ChannelConverter> converter;
  if (encode.sourceChannels != encode.lameChannels) {
    source.resize(blockFrames * sourceChannels);
    converter =
        std::make_unique<ChannelConverter>(encode.sourceChannels, encode.lameChannels, encode.channelMap, wide);
  }
  PendingOutput output(encode.output, lame.bufferSize());

  bool cancel = false;
  bool dataEnded = false;
  uint64_t done = 0;
  uint64_t chunks = 0;
  // A total that is not known is no limit: the data's end is the source's end.
  const uint64_t limit = encode.totalKnown ? encode.total : std::numeric_limits<uint64_t>::max();
  while (done < limit && !cancel && !dataEnded) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(blockFrames, (limit - done) / frameBytes));
    if (wanted == 0) break;  // only part of a frame is left
    const size_t got = encode.reader.read(source.empty() ? input.data() : source.data(), wanted);
    if (got == 0) break;
    dataEnded = got < wanted;  // the source holds less than its header says

    for (size_t offset = 0; offset < got && !cancel; offset += chunkFrames) {
      const size_t frames = std::min(chunkFrames, got - offset);
      Sample* samples = input.data() + offset * lameChannels;
      if (converter) converter->convert(source.data() + offset * sourceChannels, samples, frames);
      EncodeOneChunk(lame, samples, static_cast<uint32_t>(frames * lameChannels), output, encode.loudness);

      done += frames * frameBytes;
      ++chunks;
      // A chunk cut short by the end of the data is the last, and reports nothing.
      if (frames < chunkFrames && dataEnded) break;
      if (chunks % kChunksPerProgress == 0 && encode.progress) {
        output.flush();
        encode.progress(done, std::max(done, encode.total), encode.inputHandle, encode.output, cancel);
      }
    }
  }

  if (done == 0 && !cancel) {
    // From no samples LAME makes a single audio frame, and decoders (FFmpeg's among them) want two
    // frames in a row to find the stream: one chunk of digital silence gives a file every player
    // reads, of no sound.
    std::fill(input.begin(), input.end(), Sample(0));
    EncodeOneChunk(lame, input.data(), static_cast<uint32_t>(chunkFrames * lameChannels), output, encode.loudness);
  }
  output.flush();

  std::vector<uint8_t> last(lame.bufferSize());
  uint32_t produced = 0;
  if (beDeinitStream(lame.get(), last.data(), &produced) != BE_ERR_SUCCESSFUL) Fail(u"Echec à la sortie");
  if (!WriteAll(encode.output, last.data(), produced)) Fail(u"Erreur à la dernière écriture");
  if (encode.loudness) {
    encode.loudness->addMp3(last.data(), produced);
    int padding = 0;
    beGetDelayAndPadding(lame.get(), nullptr, &padding);
    encode.loudness->finish(padding);
  }
  if (cancel) return EncodeOutcome::stopped();
  if (encode.totalKnown && done < encode.total)
    return EncodeOutcome::incomplete(QStringLiteral("only %1 of the %2 sample frames its header promises could be read")
                                         .arg(done / frameBytes)
                                         .arg(encode.total / frameBytes));
  return EncodeOutcome::completed();
}

EncodeOutcome EncodeChunksOf(LameStream& lame, const ChunkEncode& encode) {
  return encode.reader.wide() ? EncodeChunks<float>(lame, encode) : EncodeChunks<int16_t>(lame, encode);
}

}  // namespace

EncodeOutcome EncodePcmFile(int input, int output, EncoderSettings settings,
                            const TEncodeProgressEvent& progress, LoudnessMeter* loudness) {
  constexpr auto headerSize = static_cast<off_t>(kWavHeaderSize);
  struct stat st {};
  if (::fstat(input, &st) != 0) Fail(u"Erreur de lecture");
  const uint64_t total = st.st_size > headerSize ? static_cast<uint64_t>(st.st_size - headerSize) : 0;

  LameStream lame;
  if (const Result<> opened = lame.open(settings); !opened) return EncodeOutcome::refused(opened.failure());

  WavHeaderBytes header;
  if (::pread(input, header.data(), header.size(), 0) != headerSize) Fail(u"Erreur de lecture");
  const int channels = WavHeaderChannels(header);
  if (channels == 0 || ::lseek(input, headerSize, SEEK_SET) != headerSize) Fail(u"Erreur de lecture");

  FdReader reader(input, channels);
  const std::vector<int> noChannelMap;  // a canonical header declares no layout
  const int lameChannels = ChannelsForMode(settings.nMode);
  StartPlayed(lame, loudness, settings);
  return EncodeChunksOf(lame, {reader, channels, lameChannels, noChannelMap, total, true,
                             reinterpret_cast<const void*>(static_cast<intptr_t>(input)), output,
                             progress, loudness});
}

EncodeOutcome EncodeSndFile(SNDFILE* input, int output, const SF_INFO& info, EncoderSettings settings,
                            const TEncodeProgressEvent& progress, LoudnessMeter* loudness) {
  LameStream lame;
  if (const Result<> opened = lame.open(settings); !opened) return EncodeOutcome::refused(opened.failure());
  if (info.channels < 1) Fail(u"Erreur de lecture");

  const uint64_t frameBytes = 2 * static_cast<uint64_t>(info.channels);
  const uint64_t frames = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  // Formats of unknown length report a huge frame count; reading then stops where the data ends.
  const bool totalKnown = info.frames < SF_COUNT_MAX && frames <= std::numeric_limits<uint64_t>::max() / frameBytes;
  const uint64_t total = totalKnown ? frames * frameBytes : std::numeric_limits<uint64_t>::max();

  const int lameChannels = ChannelsForMode(settings.nMode);
  SndFileReader reader(input, info, lame.samplesPerChunk() / static_cast<uint32_t>(lameChannels) * kChunksPerRead);
  const std::vector<int> channelMap = SndFileChannelMap(input, info.channels);
  StartPlayed(lame, loudness, settings);
  const EncodeOutcome outcome = EncodeChunksOf(
      lame, {reader, info.channels, lameChannels, channelMap, total, totalKnown, input, output, progress, loudness});
  if (!outcome.isCompleted()) return outcome;
  // libsndfile counts the frames a cut file still holds, so a WAV or AIFF cut short reads to its
  // end; only its header, in libsndfile's log, says that more was written.
  const HeaderLength header = ReadHeaderLength(input);
  if (header.cutShort) return EncodeOutcome::incomplete(QStringLiteral("the file is shorter than its header says"));
  // A file whose header leaves its length open may still be being written: reading to where its
  // data ends now is not reading it whole. A stream that states no length at all (a FLAC written
  // to a pipe, Ogg) is encoded to its end; the job's source is then kept (PcmSource::completeness).
  if (!header.stated)
    return EncodeOutcome::incomplete(
        QStringLiteral("the file's header does not give its length: it may still be being written"));
  return outcome;
}

EncodeOutcome EncodePcmSource(PcmSource& input, int output, EncoderSettings settings,
                              const TEncodeProgressEvent& progress, LoudnessMeter* loudness) {
  LameStream lame;
  if (const Result<> opened = lame.open(settings); !opened) return EncodeOutcome::refused(opened.failure());
  if (input.channels() < 1) Fail(u"Erreur de lecture");
  PcmSourceReader reader(input);
  const std::vector<int> channelMap = input.channelMap();
  const int lameChannels = ChannelsForMode(settings.nMode);
  StartPlayed(lame, loudness, settings);
  return EncodeChunksOf(lame, {reader, input.channels(), lameChannels, channelMap, input.pcmBytes(), input.lengthExact(),
                             &input, output, progress, loudness});
}

}  // namespace velmo
