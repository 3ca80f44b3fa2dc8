#include "velmo/wma/wmaexmain.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/WriteAll.h"
#include "velmo/engine/WavFile.h"
#include "velmo/wma/TemporaryPcmFile.h"
#include "velmo/wma/vindra.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace velmo {
namespace {

// One library sequence: holds the lock, and once WmaInit has been called ends with WmaDeInit on
// every way out, so a failed step never leaves the library's reader or an open file behind.
class Sequence {
 public:
  void init() {
    const HRESULT result = WmaInit();
    initialised_ = true;
    OleCheck(result);
  }
  void deInit() {
    initialised_ = false;
    WmaDeInit();
  }
  ~Sequence() {
    if (!initialised_) return;
    try {
      WmaDeInit();
    } catch (...) {
      // Only raised for an unbound entry, and WmaInit was bound.
    }
  }

 private:
  WmaSequenceLock lock_;
  bool initialised_ = false;
};

// Reading parameters of the duration query and the decoding: the whole file, decoded, audio only.
void SetDecodeParams() { OleCheck(WmaSetParams(0, 0, 0, -1, 0, 0)); }

uint16_t Le16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t Le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t PcmSize(uint32_t durationMs, const WmaFormatBlock& format) {
  return uint64_t(durationMs / 1000) * FormatChannels(format) * FormatSamplesPerSec(format) *
         FormatBitsPerSample(format) / 8;
}

// Named by its file, as every failure report of a job.
void Report(const QString& path, const std::exception& e) { ReportException(path + QStringLiteral(": ") + ExceptionText(e)); }

Exception TemporaryFileError(const QString& what, int error) {
  return Exception(
      QStringLiteral("%1: %2").arg(what, SystemText(error)));
}

// The format the conversion's header describes: the decoded one once it is known, else what the
// settings say (nothing was decoded then).
struct HeaderFormat {
  uint16_t channels;
  uint32_t samplesPerSec;
  uint16_t bitsPerSample;
};

}  // namespace

uint16_t FormatChannels(const WmaFormatBlock& format) { return Le16(&format[2]); }
uint32_t FormatSamplesPerSec(const WmaFormatBlock& format) { return Le32(&format[4]); }
uint16_t FormatBitsPerSample(const WmaFormatBlock& format) { return Le16(&format[14]); }

WmaConversionState& ConversionState() {
  // The reader calls back on the thread that reads, so each thread's conversion keeps its own
  // state: WMA jobs of several workers encode side by side, and only their library sequences wait
  // for one another.
  thread_local WmaConversionState state;
  return state;
}

void GetWmaFormat(const QString& path, WmaFormatBlock& format) {
  const QByteArray name = PathBytes(path);
  format.fill(0);
  Sequence sequence;
  sequence.init();
  OleCheck(WmaOpen(name.constData()));
  uint32_t size = uint32_t(format.size());
  OleCheck(WmaGetOutputParams(format.data(), &size));
  OleCheck(WmaClose());
  sequence.deInit();
}

uint32_t GetWmaSampleRate(const QString& path) {
  WmaFormatBlock format;
  GetWmaFormat(path, format);
  return FormatSamplesPerSec(format);
}

uint32_t GetWmaDuration(const QByteArray& path) {
  uint8_t value[8] = {};  // a 64-bit count of 100-ns units, little-endian
  uint16_t size = sizeof value;
  Sequence sequence;
  sequence.init();
  SetDecodeParams();
  OleCheck(WmaOpen(path.constData()));
  OleCheck(WmaGetHeaderAttr(u"Duration", value, &size));
  sequence.deInit();
  uint64_t units = 0;
  for (int i = 7; i >= 0; --i) units = units << 8 | value[i];
  return uint32_t(units / 10000);
}

uint64_t GetWmaPcmSize(const QString& path) {
  const uint32_t duration = GetWmaDuration(PathBytes(path));
  WmaFormatBlock format;
  GetWmaFormat(path, format);
  return PcmSize(duration, format);
}

WmaDecodeEnd DecodeWmaToFile(const QString& path, int output, TDecodeProgress progress) {
  WmaConversionState& state = ConversionState();
  state.DecodeOutput = output;
  state.DecodeProgress = nullptr;
  state.Format.fill(0);
  state.ExpectedPcmBytes = 0;
  state.DecodedBytes = 0;
  state.SampleCallCount = 0;
  state.StopRequested = false;
  state.WriteError = 0;
  state.CallbackError = nullptr;
  try {
    const QByteArray name = PathBytes(path);
    const uint32_t duration = GetWmaDuration(name);
    GetWmaFormat(path, state.Format);
    state.ExpectedPcmBytes = PcmSize(duration, state.Format);
    state.DecodeProgress = progress;

    Sequence sequence;
    sequence.init();
    SetDecodeParams();
    OleCheck(WmaOpen(name.constData()));
    const HRESULT read = WmaReadSamples(&WriteWmaSamples);
    if (state.WriteError)
      throw TemporaryFileError(QStringLiteral("Cannot write the temporary file"), state.WriteError);
    if (state.CallbackError) std::rethrow_exception(std::exchange(state.CallbackError, nullptr));
    OleCheck(read);
    OleCheck(WmaClose());
    sequence.deInit();
    return state.StopRequested ? WmaDecodeEnd::Stopped : WmaDecodeEnd::Completed;
  } catch (const std::exception& e) {
    Report(path, e);
    return state.WriteError ? WmaDecodeEnd::WriteFailed : WmaDecodeEnd::LibraryFailed;
  }
}

int32_t WriteWmaSamples(const uint8_t* bytes, uint32_t length) {
  WmaConversionState& state = ConversionState();
  ++state.SampleCallCount;
  if (state.WriteError) return 1;
  if (bytes && length > 0) {
    if (!WriteAll(state.DecodeOutput, bytes, length)) {
      state.WriteError = errno;
      return 1;
    }
    state.DecodedBytes += length;
  }
  // Exceptions must not unwind through the library: keep the first and stop the reading.
  try {
    bool cancel = false;
    if (state.DecodeProgress && state.SampleCallCount == 16) {
      state.SampleCallCount = 0;
      state.DecodeProgress(state.DecodedBytes, state.ExpectedPcmBytes, cancel);
    }
    if (!cancel) return 0;
    state.StopRequested = true;
    if (state.DecodeProgress)
      state.DecodeProgress(state.DecodedBytes, state.ExpectedPcmBytes, cancel);
  } catch (...) {
    state.CallbackError = std::current_exception();
  }
  return 1;
}

void ForwardDecodeProgress(uint64_t position, uint64_t total, bool& cancel) {
  cancel = false;
  const WmaConversionState& state = ConversionState();
  static const void* const kNoInput = reinterpret_cast<const void*>(intptr_t(-1));
  if (state.ThreadProgress) state.ThreadProgress(position / 2, total, kNoInput, -1, cancel);
}

void ForwardEncodeProgress(uint64_t done, uint64_t total, const void* input, int output,
                           bool& cancel) {
  cancel = false;
  const WmaConversionState& state = ConversionState();
  if (state.ThreadProgress)
    state.ThreadProgress((done + state.DecodedBytes) / 2, total, input, output, cancel);
}

EncodeOutcome ConvertWmaToMp3(const QString& source, int output, const TEncodeProgressEvent& progress,
                              EncoderSettings settings, LoudnessMeter* loudness) {
  const TemporaryPcmFile temporary;
  if (temporary.fd() < 0)
    return EncodeOutcome::failed(ExceptionText(TemporaryFileError(
        QStringLiteral("Cannot create a temporary file in %1").arg(temporary.folder()), temporary.error())));
  WmaConversionState& state = ConversionState();
  state.ThreadProgress = progress;
  struct ForgetProgress {
    WmaConversionState& state;
    ~ForgetProgress() { state.ThreadProgress = nullptr; }
  } forget{state};
  TMyCallbackObjectDummy dummy;
  const auto writeFailure = [] {
    return EncodeOutcome::failed(
        ExceptionText(TemporaryFileError(QStringLiteral("Cannot write the temporary file"), errno)));
  };

  // The header first, so that the samples start at byte 44; its sizes are filled in afterwards.
  HeaderFormat header{uint16_t(ChannelsForMode(settings.nMode)), settings.dwSampleRate, 16};
  const auto placeholder =
      WavHeader(header.channels, header.samplesPerSec, header.bitsPerSample, 0);
  if (!WriteAll(temporary.fd(), placeholder.data(), placeholder.size())) return writeFailure();
  const WmaDecodeEnd decoded = DecodeWmaToFile(source, temporary.fd(), &ForwardDecodeProgress);
  switch (decoded) {
    case WmaDecodeEnd::Stopped:  // the caller asked to stop: no encode phase
      return EncodeOutcome::stopped();
    case WmaDecodeEnd::WriteFailed:  // reported by the decoding
      return EncodeOutcome::failed({});
    case WmaDecodeEnd::Completed:
    case WmaDecodeEnd::LibraryFailed:  // reported; what was decoded is still encoded
      break;
  }
  // An MP3 of no sound is no file a player reads.
  if (state.DecodedBytes == 0)
    return EncodeOutcome::failed(decoded == WmaDecodeEnd::LibraryFailed ? QString()
                                                                         : QStringLiteral("the file holds no audio"));

  if (FormatChannels(state.Format) != 0)
    header = {FormatChannels(state.Format), FormatSamplesPerSec(state.Format),
              FormatBitsPerSample(state.Format)};
  const auto final =
      WavHeader(header.channels, header.samplesPerSec, header.bitsPerSample, state.DecodedBytes);
  if (!WriteAll(temporary.fd(), final.data(), final.size(), 0) || lseek(temporary.fd(), 0, SEEK_SET) < 0)
    return writeFailure();
  const TEncodeProgressEvent encodeProgress =
      [&dummy](uint64_t done, uint64_t total, const void* input, int output, bool& cancel) {
        (void)dummy;
        ForwardEncodeProgress(done, total, input, output, cancel);
      };
  const EncodeOutcome encoded = EncodePcmFile(temporary.fd(), output, settings, encodeProgress, loudness);
  // The MP3 of what was decoded stays, but a decoding that ended with an error is no whole job.
  if (decoded == WmaDecodeEnd::LibraryFailed && encoded.isCompleted()) return EncodeOutcome::incomplete({});
  return encoded;
}

}  // namespace velmo
