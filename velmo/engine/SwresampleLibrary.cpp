/*
 * Loads libavutil and libswresample at run time and hands out their functions as a table of
 * pointers. Both public functions go through one static Binding, so whichever is called first does
 * the loading and later calls reuse its outcome, failure included.
 */
#include "velmo/engine/SwresampleLibrary.h"

#include "velmo/engine/LibraryBinding.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

namespace velmo {
namespace {

struct Binding {
  SwresampleCalls calls{};
  bool bound = false;
  std::string failure;
};

Binding Bind() {
  Binding binding;
  // Never closed: contexts made from them may live until the process ends.
  void* avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* swresample =
      avutil ? dlopen("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  // Covers both loads, since the second is not tried when the first fails. dlerror describes the
  // latest failure, so it is read before any other dl call.
  if (!swresample) {
    binding.failure = dlerror();
    return binding;
  }
  SwresampleCalls& c = binding.calls;
  // A missing call names FFmpeg's libraries, of which libswresample is one.
  const CallBinder bind("FFmpeg's libraries", binding.failure);
  // The single & does not short-circuit, so every lookup runs even after one has failed; bound is
  // true only if all succeed.
  binding.bound = bind(avutil, "av_channel_layout_from_mask", c.channelLayoutFromMask) &
                  bind(avutil, "av_channel_layout_default", c.channelLayoutDefault) &
                  bind(avutil, "av_channel_layout_uninit", c.channelLayoutUninit) &
                  bind(avutil, "av_opt_set_double", c.optSetDouble) &
                  bind(swresample, "swr_alloc_set_opts2", c.allocSetOpts2) &
                  bind(swresample, "swr_init", c.init) &
                  bind(swresample, "swr_free", c.free) &
                  bind(swresample, "swr_convert", c.convert);
  return binding;
}

const Binding& TheBinding() {
  static const Binding binding = Bind();  // thread-safe initialisation
  return binding;
}

}  // namespace

const SwresampleCalls* Swresample() { return TheBinding().bound ? &TheBinding().calls : nullptr; }

// The pointer stays valid because the string belongs to the static binding, which is never changed
// after it is built.
const char* SwresampleFailure() { return TheBinding().failure.c_str(); }

}  // namespace velmo
