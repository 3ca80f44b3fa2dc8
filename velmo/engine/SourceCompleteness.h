#pragma once
// What a source can show of having been read whole: a source is deleted only when it can.

namespace velmo {

enum class Completeness {
  // Its header or container states its length and reading got exactly that, or its decoded audio
  // matches the MD5 sum of its stream.
  Shown,
  // It states no length that can be checked (a stream written to a pipe, a format whose header has
  // no length, a file of no frames): it is encoded, and kept.
  Unchecked,
};

}  // namespace velmo
