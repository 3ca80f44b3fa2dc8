#include "velmo/engine/PcmReaders.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/PcmSource.h"
#include "velmo/engine/SampleConversion.h"

#include <unistd.h>
#include <bit>
#include <cerrno>

namespace velmo {
namespace {

[[noreturn]] void ReadFailed() { throw Exception(QStringLiteral("Erreur de lecture")); }

bool IsFloatData(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

}  // namespace

SndFileReader::SndFileReader(SNDFILE* file, const SF_INFO& info, size_t maxFrames)
    : file_(file), channels_(info.channels) {
  if (IsFloatData(info)) floats_.resize(maxFrames * static_cast<size_t>(channels_));
}

size_t SndFileReader::read(int16_t* out, size_t frames) {
  const auto wanted = static_cast<sf_count_t>(frames);
  sf_count_t got;
  if (floats_.empty()) {
    got = sf_readf_short(file_, out, wanted);
  } else {
    got = sf_readf_float(file_, floats_.data(), wanted);
    if (got > 0) FloatToPcm16(floats_.data(), out, static_cast<size_t>(got) * channels_);
  }
  // libsndfile returns short counts both at the end of the data and on failure.
  if (got < 0 || (got < wanted && sf_error(file_) != SF_ERR_NO_ERROR)) ReadFailed();
  return static_cast<size_t>(got);
}

size_t FdReader::read(int16_t* out, size_t frames) {
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  const size_t wanted = frames * frameBytes_;
  size_t done = 0;
  while (done < wanted) {
    const ssize_t n = ::read(fd_, bytes + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  const size_t got = done / frameBytes_;
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < got * frameBytes_ / 2; ++i)
      out[i] = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(out[i])));
  }
  return got;
}

size_t PcmSourceReader::read(int16_t* out, size_t frames) { return source_.readFrames(out, frames); }

}  // namespace velmo
