#include "velmo/engine/PieceEncode.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/LameInstance.h"
#include "velmo/engine/SampleConversion.h"
#include "velmo/engine/SoundFileSource.h"
#include "velmo/engine/SourceLength.h"
#include "velmo/engine/SourceReaders.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

namespace velmo {
namespace {

constexpr uint64_t kChunksPerProgress = 128;

EncodeOutcome ReadFailed() { return EncodeOutcome::failed(QStringLiteral("Erreur de lecture")); }

// What the end of the source shows, for the piece that read up to it: libsndfile counts the
// frames a cut file still holds, so only its header says that more was written; a reader whose
// count is the container's must have no frame beyond it, which the pieces would lose.
EncodeOutcome SourceEndOutcome(PcmSource& source) {
  if (const auto* file = dynamic_cast<const SoundFileSource*>(&source)) {
    const HeaderLength header = ReadHeaderLength(file->soundFile().get());
    if (header.cutShort) return EncodeOutcome::incomplete(QStringLiteral("the file is shorter than its header says"));
    if (!header.stated)
      return EncodeOutcome::incomplete(
          QStringLiteral("the file's header does not give its length: it may still be being written"));
    return EncodeOutcome::completed();
  }
  if (!source.lengthExact()) {
    std::vector<int16_t> beyond(size_t(std::max(1, source.channels())));
    if (source.readFrames(beyond.data(), 1) != 0)
      return EncodeOutcome::incomplete(QStringLiteral("the file holds more sample frames than its header says"));
  }
  return EncodeOutcome::completed();
}

// Reads, converts and encodes the piece's range, then flushes. Sample: int16_t, or float for a
// source of wide samples, as the whole-file encode reads it.
template <typename Sample>
EncodeOutcome EncodeRange(PcmSource& source, const SplitPlan& plan, const SplitPiece& piece, LameInstance& lame,
                          PieceStream& stream, const PieceProgressEvent& progress, LoudnessMeter* loudness) {
  if (!source.seek(piece.readFrom)) return ReadFailed();
  // About one output frame per call, as the whole-file encode reads.
  const size_t chunkFrames =
      size_t((int64_t{plan.mp3FrameSamples} * plan.inputRate + plan.outputRate - 1) / plan.outputRate);
  const int lameChannels = lame.channels();
  const int sourceChannels = source.channels();
  std::vector<Sample> input(chunkFrames * size_t(lameChannels));
  std::vector<Sample> raw;
  std::unique_ptr<ChannelConverter> converter;
  if (sourceChannels != lameChannels) {
    raw.resize(chunkFrames * size_t(sourceChannels));
    converter = std::make_unique<ChannelConverter>(sourceChannels, lameChannels, source.channelMap(),
                                                   std::is_same_v<Sample, float>);
  }

  const int64_t range = piece.readTo - piece.readFrom;
  // Room for the piece at its highest bit rate from the start: the stream never moves while it
  // grows, and pages it does not fill cost no memory.
  const double seconds = double(range) / plan.inputRate + 1;
  stream.bytes.reserve(size_t(seconds * lame.maxBitrateKbps() * 125) + 65536);
  int64_t position = piece.readFrom;
  uint64_t chunks = 0;
  bool cancel = false;
  // A piece that starts after its job was stopped ends at once.
  if (progress) progress(0, piece.shareBytes, cancel);
  while (position < piece.readTo && !cancel) {
    const size_t wanted = size_t(std::min<int64_t>(int64_t(chunkFrames), piece.readTo - position));
    const size_t got = source.readFrames(raw.empty() ? input.data() : raw.data(), wanted);
    if (got == 0) break;
    if (converter) converter->convert(raw.data(), input.data(), got);
    const size_t before = stream.bytes.size();
    if (!lame.encode(input.data(), got, stream.bytes))
      return EncodeOutcome::failed(QStringLiteral("Echec de l'encodage"));
    if (loudness) loudness->addMp3(stream.bytes.data() + before, stream.bytes.size() - before);
    position += int64_t(got);
    if (got < wanted) break;
    if (++chunks % kChunksPerProgress == 0 && progress)
      progress(uint64_t(double(piece.shareBytes) * double(position - piece.readFrom) / double(range)),
               piece.shareBytes, cancel);
  }
  const size_t beforeFlush = stream.bytes.size();
  if (!lame.flush(stream.bytes)) return EncodeOutcome::failed(QStringLiteral("Echec à la sortie"));
  if (loudness) {
    loudness->addMp3(stream.bytes.data() + beforeFlush, stream.bytes.size() - beforeFlush);
    loudness->finish(lame.encoderPadding());
  }
  stream.tagFrame = lame.tagFrame();
  stream.readTo = position;
  stream.whole = position == piece.readTo;
  if (cancel) return EncodeOutcome::stopped();
  if (!stream.whole)
    return EncodeOutcome::incomplete(QStringLiteral("only %1 of the %2 sample frames its header promises could be read")
                                         .arg(position)
                                         .arg(plan.sourceFrames));
  if (piece.readTo == plan.sourceFrames) return SourceEndOutcome(source);
  return EncodeOutcome::completed();
}

}  // namespace

PieceOutcome EncodePiece(const QString& sourcePath, const SplitPlan& plan, size_t index,
                         const EncoderSettings& settings, const PieceProgressEvent& progress,
                         LoudnessMeter* loudness, const PieceAdmission& admit) {
  PieceOutcome result;
  if (index >= plan.pieces.size()) {
    result.outcome = EncodeOutcome::failed(QStringLiteral("no such piece"));
    return result;
  }
  const SplitPiece& piece = plan.pieces[index];
  result.stream.firstMp3Frame = piece.firstMp3Frame;
  LameInstance lame(settings);
  if (!lame.isOpen()) {
    result.outcome = EncodeOutcome::refused(lame.refusal());
    return result;
  }
  // A split source is never a WMA one: the registry's reader without the WMA reader is its own.
  Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(sourcePath, ChooseSourceReader(sourcePath, false));
  if (!opened) {
    result.outcome = EncodeOutcome::failed(opened.failure());
    return result;
  }
  PcmSource& source = **opened;
  if (admit)
    if (const Result<> admitted = admit(source); !admitted) {
      result.outcome = EncodeOutcome::failed(admitted.failure());
      return result;
    }
  // Every piece must read the file the plan was made for.
  if (source.frames() != plan.sourceFrames || source.channels() != plan.sourceChannels ||
      lame.outputRate() != plan.outputRate) {
    result.outcome = EncodeOutcome::failed(QStringLiteral("the file changed while it was encoded"));
    return result;
  }
  try {
    if (loudness) loudness->startPlayed(lame.encoderDelay(), static_cast<unsigned long>(plan.inputRate));
    result.outcome = source.wideSamples()
                         ? EncodeRange<float>(source, plan, piece, lame, result.stream, progress, loudness)
                         : EncodeRange<int16_t>(source, plan, piece, lame, result.stream, progress, loudness);
  } catch (const Exception& e) {
    result.outcome = EncodeOutcome::failed(e.message());
  } catch (const std::bad_alloc&) {
    result.outcome = EncodeOutcome::failed(QStringLiteral("out of memory"));
  }
  if (result.outcome.end == EncodeOutcome::Failed || result.outcome.end == EncodeOutcome::Refused)
    result.stream = PieceStream{};
  return result;
}

MeasureWindow PieceLoudnessWindow(const SplitPlan& plan, size_t index) {
  if (index >= plan.pieces.size()) return {0, 0};
  // The frame where `piece` takes over from the one before. One window's end and the next one's
  // start come from the same call, so three pieces measure 0 to a, a to b and b to sourceFrames,
  // with no gap or overlap.
  const auto changeOver = [&](size_t piece) -> int64_t {
    if (piece == 0) return 0;
    if (piece >= plan.pieces.size()) return plan.sourceFrames;
    return std::clamp<int64_t>(plan.sourceFrameAt(plan.pieces[piece - 1].seamFrom), 0, plan.sourceFrames);
  };
  return PieceWindow(uint64_t(plan.pieces[index].readFrom), uint64_t(changeOver(index)), uint64_t(changeOver(index + 1)),
                     static_cast<unsigned long>(plan.inputRate));
}

}  // namespace velmo
