#pragma once
// WMA queries and the conversion of a WMA source to MP3 through a temporary PCM file, over the
// bound vindra library. Every use of the library is one complete sequence (WmaInit .. WmaDeInit)
// under the process-wide WmaSequenceLock. Failed library results raise EOleSysError.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/engine/MP3export.h"
#include "velmo/wma/EOleSysError.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>

namespace velmo {

// The library's audio format block, read with a capacity of 18 bytes: a little-endian WAVEFORMATEX.
using WmaFormatBlock = std::array<uint8_t, 18>;
uint16_t FormatChannels(const WmaFormatBlock& format);
uint32_t FormatSamplesPerSec(const WmaFormatBlock& format);
uint16_t FormatBitsPerSample(const WmaFormatBlock& format);

// Reads the output format of a WMA file.
void GetWmaFormat(const QString& path, WmaFormatBlock& format);
// Sample rate of the decoded output of a WMA file.
uint32_t GetWmaSampleRate(const QString& path);
// The file's "Duration" in whole milliseconds; path in the file system's encoding.
uint32_t GetWmaDuration(const QByteArray& path);
// Expected number of decoded PCM bytes: whole seconds × channels × rate × bits ÷ 8.
uint64_t GetWmaPcmSize(const QString& path);

// Progress of the decode phase: bytes written, bytes expected, and the stop request.
using TDecodeProgress = void (*)(uint64_t position, uint64_t total, bool& cancel);

enum class WmaDecodeEnd {
  Completed,      // the library delivered every sample
  Stopped,        // the progress routine asked to stop
  LibraryFailed,  // a library call failed or is not bound (reported)
  WriteFailed,    // writing the decoded bytes failed (reported)
};

// Decodes the file and writes its PCM bytes at the handle's position. Never raises: a failure is
// reported through ReportException as "<path>: <class name>: <message>" and what was written stays.
WmaDecodeEnd DecodeWmaToFile(const QString& path, int output, TDecodeProgress progress);

// Decodes the source into a temporary file (a 44-byte WAV header, then the samples) and encodes
// that file to the open output descriptor with EncodePcmFile, whose outcome it returns. A stop
// during decoding ends Stopped without encoding; a temporary file that cannot be created or written
// ends Failed without encoding, its reason the text to report ("<class name>: <message>"), or
// empty when the decoding has reported it already; so does a file that decoded to no sound at all.
// A decoding that ended with a library error (a damaged or cut file) still encodes what it gave
// and then ends Incomplete, reported already.
// Errors of EncodePcmFile pass to the caller. The output is left open and ready for
// beWriteVBRHeader once the caller has closed it. A loudness meter, when given, measures what the
// encode hands to LAME (see EncodePcmFile).
EncodeOutcome ConvertWmaToMp3(const QString& source, int output, const TEncodeProgressEvent& progress,
                              EncoderSettings settings, LoudnessMeter* loudness = nullptr);

// The library's sample callback: writes the bytes to the conversion's temporary file and reports
// progress on every 16th call. 1 stops the reading, 0 goes on.
int32_t WriteWmaSamples(const uint8_t* bytes, uint32_t length);

// Decode-phase progress to the caller's method: done = position ÷ 2, both handles -1.
void ForwardDecodeProgress(uint64_t position, uint64_t total, bool& cancel);
// Encode-phase progress to the caller's method: done = (done + decoded bytes) ÷ 2.
void ForwardEncodeProgress(uint64_t done, uint64_t total, const void* input, int output,
                           bool& cancel);

// The object half of the encode-phase progress method; ForwardEncodeProgress ignores it.
class TMyCallbackObjectDummy {};

// The state of the calling thread's conversion. WriteWmaSamples has no context argument (a plain C
// callback, called on the thread that reads), so it lives here, one per thread; DecodeWmaToFile
// sets it up.
struct WmaConversionState {
  TEncodeProgressEvent ThreadProgress;  // the caller's progress method
  int DecodeOutput = -1;                // the file being written
  TDecodeProgress DecodeProgress = nullptr;
  WmaFormatBlock Format{};  // the decoded format; zero until it is known
  uint64_t ExpectedPcmBytes = 0;
  uint64_t DecodedBytes = 0;         // written so far
  uint8_t SampleCallCount = 0;       // sample calls since the last progress report
  bool StopRequested = false;        // the progress routine asked to stop
  int WriteError = 0;                // errno of a failed write; no byte is written after it
  std::exception_ptr CallbackError;  // raised by a progress routine; never crosses the library
};
WmaConversionState& ConversionState();

}  // namespace velmo
