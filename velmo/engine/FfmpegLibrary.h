#pragma once
// libavformat, libavcodec and libavutil, loaded when the first source that libsndfile does not read
// is met: a run of WAV and FLAC files never maps FFmpeg's libraries, whose loading would take a
// large part of every start.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace velmo {

// The calls FfmpegSource makes, with FFmpeg's own signatures.
struct FfmpegCalls {
  // libavutil
  decltype(&av_frame_alloc) frameAlloc;
  decltype(&av_frame_free) frameFree;
  decltype(&av_frame_unref) frameUnref;
  decltype(&av_malloc) malloc;
  decltype(&av_freep) freep;
  decltype(&av_log_set_level) logSetLevel;
  decltype(&av_strerror) strerror;
  decltype(&av_dict_get) dictGet;
  // libavcodec
  decltype(&avcodec_alloc_context3) codecAllocContext;
  decltype(&avcodec_free_context) codecFreeContext;
  decltype(&avcodec_parameters_to_context) parametersToContext;
  decltype(&avcodec_open2) codecOpen;
  decltype(&avcodec_send_packet) sendPacket;
  decltype(&avcodec_receive_frame) receiveFrame;
  decltype(&avcodec_flush_buffers) flushBuffers;
  decltype(&avcodec_descriptor_get) codecDescriptorGet;
  decltype(&av_packet_alloc) packetAlloc;
  decltype(&av_packet_free) packetFree;
  decltype(&av_packet_unref) packetUnref;
  // libavformat
  decltype(&avformat_alloc_context) formatAllocContext;
  decltype(&avformat_open_input) openInput;
  decltype(&avformat_find_stream_info) findStreamInfo;
  decltype(&avformat_close_input) closeInput;
  decltype(&av_find_best_stream) findBestStream;
  decltype(&av_read_frame) readFrame;
  decltype(&av_seek_frame) seekFrame;
  decltype(&avio_alloc_context) ioAllocContext;
  decltype(&avio_context_free) ioContextFree;
};

// The calls, bound on first use (from any thread) from the libraries of the major versions Velmo
// was built against, with FFmpeg's own messages silenced. nullptr when they cannot be loaded;
// FfmpegFailure() then says why.
const FfmpegCalls* Ffmpeg();
const char* FfmpegFailure();

}  // namespace velmo
