#pragma once
// libvindra.so loaded as the program loads it: by file name, each export bound by name.

#include "vindra/vindra_api.h"

#include <QByteArray>
#include <functional>
#include <string>
#include <vector>

namespace velmo::test {

struct Vindra {
  vindra_Init_t Init;
  vindra_DeInit_t DeInit;
  vindra_SetParams_t SetParams;
  vindra_Open_t Open;
  vindra_GetOutputParams_t GetOutputParams;
  vindra_GetHeaderAttr_t GetHeaderAttr;
  vindra_ReadSamples_t ReadSamples;
  vindra_Close_t Close;
  vindra_GetStreamNumbers_t GetStreamNumbers;
};

// Loaded once per process; a test fails when the library or one of its exports is missing.
const Vindra& Library();

// Records what vindra_ReadSamples hands to its callback.
struct SampleRecorder {
  struct Call {
    bool nullData;
    std::uint32_t length;
  };
  std::vector<Call> calls;
  QByteArray bytes;
  // The callback's answer for the call with this index (0 = first); 0 when unset.
  std::function<std::int32_t(std::size_t)> answer;

  // The callback to pass; it reports to the recorder that is current.
  static SampleCallback Callback();
  SampleRecorder();
  ~SampleRecorder();
};

// The descriptors of this process that refer to path.
int OpenDescriptorsOf(const std::string& path);

}  // namespace velmo::test
