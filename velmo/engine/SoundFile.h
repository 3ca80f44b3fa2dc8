#pragma once
// A source opened for reading with libsndfile: the one owner of its SNDFILE handle.

#include "velmo/engine/SourceIdentity.h"
#include "velmo/engine/SourceLength.h"

#include <QString>
#include <sndfile.h>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmo {

class SoundFile {
 public:
  // Opens the file, only a regular file and without blocking on anything else (a FIFO), and has
  // libsndfile read that descriptor; when either cannot, the owner stays empty and failure() says
  // why.
  explicit SoundFile(const QString& path);

  bool isOpen() const { return file_ != nullptr; }
  SNDFILE* get() const { return file_.get(); }
  const SF_INFO& info() const { return info_; }
  // Why the file did not open, without the path; empty when it did.
  const QString& failure() const { return failure_; }
  // Bytes of its 16-bit samples: frames x channels x 2; 0 for a file that did not open or holds none.
  uint64_t pcmBytes() const;
  // The file that is read, as it was when it was opened; empty when it did not open.
  const std::optional<SourceIdentity>& identity() const { return identity_; }
  // What its header says of its length; only for a file that opened.
  const HeaderLength& headerLength() const { return headerLength_; }
  // The descriptor libsndfile reads, for a second reader of the same bytes (FlacCheck); -1 when
  // the file did not open. libsndfile owns it: it is never closed here.
  int descriptor() const { return file_ ? fd_ : -1; }

 private:
  struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };
  std::unique_ptr<SNDFILE, Closer> file_;
  SF_INFO info_{};
  QString failure_;
  std::optional<SourceIdentity> identity_;
  HeaderLength headerLength_;
  int fd_ = -1;
};

// The report of a failed sf_open: libsndfile's own reason, after the system's message for the error
// number saved right after the call when libsndfile failed on a system call.
QString SndFileOpenFailureText(int savedErrno);

}  // namespace velmo
