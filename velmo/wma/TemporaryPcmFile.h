#pragma once
// The temporary file of a WMA conversion: a canonical 44-byte WAV header, then the decoded samples.

#include <QString>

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

}  // namespace velmo
