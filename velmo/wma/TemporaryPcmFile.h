#pragma once
// The temporary file of a WMA conversion: a canonical 44-byte WAV header, then the decoded samples.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmo {

// Created exclusively in QDir::tempPath() under a random name and removed from the folder at once,
// so nobody can guess, replace or keep it: it lives only as long as this object's descriptor.
class TemporaryPcmFile {
 public:
  TemporaryPcmFile();
  ~TemporaryPcmFile();
  TemporaryPcmFile(const TemporaryPcmFile&) = delete;
  TemporaryPcmFile& operator=(const TemporaryPcmFile&) = delete;

  // The read-write descriptor; -1 when the file could not be created (error() says why).
  int fd() const { return fd_; }
  int error() const { return error_; }
  // The folder the file was created in.
  QString folder() const { return folder_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  QString folder_;
};

inline constexpr size_t kWavHeaderSize = 44;

// The canonical header of a PCM WAV file with dataBytes sample bytes (sizes capped at 32 bits).
std::array<uint8_t, kWavHeaderSize> WavHeader(uint16_t channels, uint32_t samplesPerSec,
                                              uint16_t bitsPerSample, uint64_t dataBytes);

// Writes all bytes at the descriptor's position, or at offset when it is not negative. False with
// errno set when the system refuses (as on a full disk).
bool WriteAll(int fd, const void* bytes, size_t length, int64_t offset = -1);

}  // namespace velmo
