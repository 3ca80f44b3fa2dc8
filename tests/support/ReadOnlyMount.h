#pragma once
// A small tmpfs, filled and then made read-only (makeReadOnly), so that even root cannot write there.

#include "tests/support/TmpfsMount.h"

namespace velmo::test {

class ReadOnlyMount : public TmpfsMount {
 public:
  ReadOnlyMount() : TmpfsMount("1m") {}
};

}  // namespace velmo::test
