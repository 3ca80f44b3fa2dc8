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

struct Binding {
  FfmpegCalls calls{};
  bool bound = false;
  std::string failure;
};

Binding Bind() {
  Binding binding;
  // Never closed: what is decoded from them may live until the process ends.
  void* avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* avcodec =
      avutil ? dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* avformat =
      avcodec ? dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!avformat) {
    binding.failure = dlerror();
    return binding;
  }
  FfmpegCalls& c = binding.calls;
  std::string& f = binding.failure;
  binding.bound = BindCall(avutil, "av_frame_alloc", c.frameAlloc, f) &
                  BindCall(avutil, "av_frame_free", c.frameFree, f) &
                  BindCall(avutil, "av_frame_unref", c.frameUnref, f) &
                  BindCall(avutil, "av_malloc", c.malloc, f) &
                  BindCall(avutil, "av_freep", c.freep, f) &
                  BindCall(avutil, "av_log_set_level", c.logSetLevel, f) &
                  BindCall(avutil, "av_strerror", c.strerror, f) &
                  BindCall(avutil, "av_dict_get", c.dictGet, f) &
                  BindCall(avcodec, "avcodec_alloc_context3", c.codecAllocContext, f) &
                  BindCall(avcodec, "avcodec_free_context", c.codecFreeContext, f) &
                  BindCall(avcodec, "avcodec_parameters_to_context", c.parametersToContext, f) &
                  BindCall(avcodec, "avcodec_open2", c.codecOpen, f) &
                  BindCall(avcodec, "avcodec_send_packet", c.sendPacket, f) &
                  BindCall(avcodec, "avcodec_receive_frame", c.receiveFrame, f) &
                  BindCall(avcodec, "avcodec_flush_buffers", c.flushBuffers, f) &
                  BindCall(avcodec, "avcodec_descriptor_get", c.codecDescriptorGet, f) &
                  BindCall(avcodec, "av_packet_alloc", c.packetAlloc, f) &
                  BindCall(avcodec, "av_packet_free", c.packetFree, f) &
                  BindCall(avcodec, "av_packet_unref", c.packetUnref, f) &
                  BindCall(avformat, "avformat_alloc_context", c.formatAllocContext, f) &
                  BindCall(avformat, "avformat_open_input", c.openInput, f) &
                  BindCall(avformat, "avformat_find_stream_info", c.findStreamInfo, f) &
                  BindCall(avformat, "avformat_close_input", c.closeInput, f) &
                  BindCall(avformat, "av_find_best_stream", c.findBestStream, f) &
                  BindCall(avformat, "av_read_frame", c.readFrame, f) &
                  BindCall(avformat, "av_seek_frame", c.seekFrame, f) &
                  BindCall(avformat, "avio_alloc_context", c.ioAllocContext, f) &
                  BindCall(avformat, "avio_context_free", c.ioContextFree, f);
  // Reasons reach the user through the reader's failures; FFmpeg's own lines would only clutter
  // the terminal of a windowless run.
  if (binding.bound) c.logSetLevel(AV_LOG_QUIET);
  return binding;
}

const Binding& TheBinding() {
  static const Binding binding = Bind();  // thread-safe initialisation
  return binding;
}

}  // namespace

const FfmpegCalls* Ffmpeg() { return TheBinding().bound ? &TheBinding().calls : nullptr; }

const char* FfmpegFailure() { return TheBinding().failure.c_str(); }

}  // namespace velmo
