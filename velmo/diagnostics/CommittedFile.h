#pragma once
// The file a run committed under a name, so that a later update in place (the album's ReplayGain
// values) writes into that file only: a link, a second name or another file put at the name since
// must never receive what was meant for the run's own MP3.

#include "velmo/diagnostics/Result.h"

#include <optional>
#include <sys/types.h>

struct stat;

namespace velmo {

struct CommittedFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  bool operator==(const CommittedFile&) const = default;
};

// The file open on fd as it is now; empty when fstat fails.
std::optional<CommittedFile> CommittedFileOf(int fd);

// Succeeds when status (of a file opened without following a link) is the committed file, with
// its size, under this one name. Otherwise fails with why not, without the path.
Result<> StillTheFileCommitted(const struct stat& status, const CommittedFile& committed);

}  // namespace velmo
