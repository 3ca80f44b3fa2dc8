#pragma once
// libswresample (and the libavutil calls that go with it), loaded when the first downmix is made:
// most runs mix no channels down, and mapping FFmpeg's libraries with all theirs would take a
// large part of every start.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace velmo {

// The calls Downmix makes, with FFmpeg's own signatures.
struct SwresampleCalls {
  decltype(&av_channel_layout_from_mask) channelLayoutFromMask;
  decltype(&av_channel_layout_default) channelLayoutDefault;
  decltype(&av_channel_layout_uninit) channelLayoutUninit;
  decltype(&av_opt_set_double) optSetDouble;
  decltype(&swr_alloc_set_opts2) allocSetOpts2;
  decltype(&swr_init) init;
  decltype(&swr_free) free;
  decltype(&swr_convert) convert;
};

// The calls, bound on first use (from any thread) from the libraries of the major versions Velmo
// was built against. nullptr when they cannot be loaded; SwresampleFailure() then says why.
const SwresampleCalls* Swresample();
const char* SwresampleFailure();

}  // namespace velmo
