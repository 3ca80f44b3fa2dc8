/*
 * Hands an encoder interleaved frames from a libsndfile handle, a raw descriptor or a PcmSource,
 * as 16-bit samples or as floats on the 16-bit scale. The readers borrow what they read from, so
 * the caller keeps it open and alive meanwhile. Both read overloads advance the same position, and
 * counts are in frames while the conversions take samples, hence the factors of channels.
 */
#include "velmo/engine/PcmReaders.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SampleConversion.h"

#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>

namespace velmo {
namespace {

[[noreturn]] void ReadFailed() { throw Exception(QStringLiteral("Erreur de lecture")); }

bool IsFloatData(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// libsndfile returns short counts both at the end of the data and on failure.
size_t CheckedCount(SNDFILE* file, sf_count_t got, sf_count_t wanted) {
  // Asking for 1152 and getting 500 is the end of the data if sf_error is clear, a failure
  // otherwise. A full count is accepted without asking.
  if (got < 0 || (got < wanted && sf_error(file) != SF_ERR_NO_ERROR)) ReadFailed();
  return static_cast<size_t>(got);
}

}  // namespace

// Subtypes not listed, Vorbis among them, count as 16-bit.
bool HasWideSamples(const SF_INFO& info) {
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
    case SF_FORMAT_DWVW_24: return true;
    default: return false;
  }
}

SndFileReader::SndFileReader(SNDFILE* file, const SF_INFO& info, size_t maxFrames)
    : file_(file), channels_(info.channels), floatData_(IsFloatData(info)), wide_(HasWideSamples(info)) {
  if (floatData_) floats_.resize(maxFrames * static_cast<size_t>(channels_));
}

size_t SndFileReader::read(int16_t* out, size_t frames) {
  const auto wanted = static_cast<sf_count_t>(frames);
  if (!floatData_) return CheckedCount(file_, sf_readf_short(file_, out, wanted), wanted);
  // Grows the buffer for a request above maxFrames and never shrinks it, so usual reads allocate
  // nothing.
  floats_.resize(std::max(floats_.size(), frames * static_cast<size_t>(channels_)));
  const size_t got = CheckedCount(file_, sf_readf_float(file_, floats_.data(), wanted), wanted);
  FloatToPcm16(floats_.data(), out, got * static_cast<size_t>(channels_));
  return got;
}

size_t SndFileReader::read(float* out, size_t frames) {
  const auto wanted = static_cast<sf_count_t>(frames);
  const size_t samples = frames * static_cast<size_t>(channels_);
  if (floatData_) {
    const size_t got = CheckedCount(file_, sf_readf_float(file_, out, wanted), wanted);
    // Converts in place, so FloatToScaled has to accept the same buffer as input and output.
    FloatToScaled(out, out, got * static_cast<size_t>(channels_));
    return got;
  }
  // libsndfile's int reads give integer data of any width its full 32 bits, exactly.
  ints_.resize(std::max(ints_.size(), samples));
  const size_t got = CheckedCount(file_, sf_readf_int(file_, ints_.data(), wanted), wanted);
  Int32ToScaled(ints_.data(), out, got * static_cast<size_t>(channels_));
  return got;
}

size_t FdReader::read(int16_t* out, size_t frames) {
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  const size_t wanted = frames * frameBytes_;
  size_t done = 0;
  // One read may return less than asked, as from a pipe, so this goes on until the request is
  // filled or the data ends; an interrupted call is simply repeated.
  while (done < wanted) {
    const ssize_t n = ::read(fd_, bytes + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // Bytes short of a whole frame at the end are not counted: 10 bytes of stereo, at 4 a frame,
  // give 2 frames.
  const size_t got = done / frameBytes_;
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < got * frameBytes_ / 2; ++i)
      out[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(out[i])));
  }
  return got;
}

size_t FdReader::read(float* out, size_t frames) {
  // frameBytes_ / 2 is the channel count, so 1152 stereo frames need 1152 * 4 / 2 = 2304 samples.
  narrow_.resize(std::max(narrow_.size(), frames * frameBytes_ / 2));
  // The type of narrow_ picks the 16-bit overload, which brings its retries, error handling and
  // byte order along.
  const size_t got = read(narrow_.data(), frames);
  Pcm16ToScaled(narrow_.data(), out, got * frameBytes_ / 2);
  return got;
}

size_t PcmSourceReader::read(int16_t* out, size_t frames) { return source_.readFrames(out, frames); }

bool PcmSourceReader::wide() const { return source_.wideSamples(); }

size_t PcmSourceReader::read(float* out, size_t frames) { return source_.readFrames(out, frames); }

}  // namespace velmo
