/*
 * Loads FFmpeg's three libraries at run time and fills a table of function pointers from them. The
 * first call to either public function runs Bind() once, through the static in TheBinding(). Both
 * then read that one stored result: a usable table, or the text of what went wrong.
 */
#include "velmo/engine/FfmpegLibrary.h"

#include "velmo/engine/LibraryBinding.h"

#include <dlfcn.h>
#include <string>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

namespace velmo {
namespace {

// calls may be partly filled when a symbol is missing, so bound, not the pointers, tells whether
// the table may be used.
struct Binding {
  FfmpegCalls calls{};
  bool bound = false;
  std::string failure;
};

Binding Bind() {
  Binding binding;
  // Never closed: what is decoded from them may live until the process ends.
  void* avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  // Each library is tried only when the one before it loaded, so a null avformat stands for a
  // failure of any of the three. The major version is pasted into the name: a major of 60 gives
  // libavcodec.so.60.
  void* avcodec =
      avutil ? dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* avformat =
      avcodec ? dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!avformat) {
    // The chain stops at the first dlopen that fails, so dlerror() still describes that one.
    binding.failure = dlerror();
    return binding;
  }
  FfmpegCalls& c = binding.calls;
  const CallBinder bind("FFmpeg's libraries", binding.failure);
  // The single & evaluates each bind even after one has returned false; && would stop at the first
  // missing symbol.
  binding.bound = bind(avutil, "av_frame_alloc", c.frameAlloc) &
                  bind(avutil, "av_frame_free", c.frameFree) &
                  bind(avutil, "av_frame_unref", c.frameUnref) &
                  bind(avutil, "av_malloc", c.malloc) &
                  bind(avutil, "av_freep", c.freep) &
                  bind(avutil, "av_log_set_level", c.logSetLevel) &
                  bind(avutil, "av_strerror", c.strerror) &
                  bind(avutil, "av_dict_get", c.dictGet) &
                  bind(avcodec, "avcodec_alloc_context3", c.codecAllocContext) &
                  bind(avcodec, "avcodec_free_context", c.codecFreeContext) &
                  bind(avcodec, "avcodec_parameters_to_context", c.parametersToContext) &
                  bind(avcodec, "avcodec_open2", c.codecOpen) &
                  bind(avcodec, "avcodec_send_packet", c.sendPacket) &
                  bind(avcodec, "avcodec_receive_frame", c.receiveFrame) &
                  bind(avcodec, "avcodec_flush_buffers", c.flushBuffers) &
                  bind(avcodec, "avcodec_descriptor_get", c.codecDescriptorGet) &
                  bind(avcodec, "av_packet_alloc", c.packetAlloc) &
                  bind(avcodec, "av_packet_free", c.packetFree) &
                  bind(avcodec, "av_packet_unref", c.packetUnref) &
                  bind(avformat, "avformat_alloc_context", c.formatAllocContext) &
                  bind(avformat, "avformat_open_input", c.openInput) &
                  bind(avformat, "avformat_find_stream_info", c.findStreamInfo) &
                  bind(avformat, "avformat_close_input", c.closeInput) &
                  bind(avformat, "av_find_best_stream", c.findBestStream) &
                  bind(avformat, "av_read_frame", c.readFrame) &
                  bind(avformat, "av_seek_frame", c.seekFrame) &
                  bind(avformat, "avio_alloc_context", c.ioAllocContext) &
                  bind(avformat, "avio_context_free", c.ioContextFree);
  // Reasons reach the user through the reader's failures; FFmpeg's own lines would only clutter
  // the terminal of a windowless run.
  if (binding.bound) c.logSetLevel(AV_LOG_QUIET);
  return binding;
}

const Binding& TheBinding() {
  // A failed load is kept as well: later calls get the same answer without trying again.
  static const Binding binding = Bind();  // thread-safe initialisation
  return binding;
}

}  // namespace

const FfmpegCalls* Ffmpeg() { return TheBinding().bound ? &TheBinding().calls : nullptr; }

const char* FfmpegFailure() { return TheBinding().failure.c_str(); }

}  // namespace velmo
