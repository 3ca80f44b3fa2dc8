/*
 * Decodes a whole FLAC stream through libFLAC and throws the samples away, keeping only what
 * proves the stream whole. The callbacks fill one Decoding record through the client pointer: the
 * header's figures, the samples counted and any error reported. CheckFlacStream judges that record
 * once the decode has ended, together with the decoder's last state and its MD5 result.
 */
#include "velmo/engine/FlacCheck.h"

#include <FLAC/stream_decoder.h>
#include <QString>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace velmo {
namespace {

struct Decoding {
  uint64_t totalStated = 0;  // STREAMINFO's total samples; 0 when not known
  bool hasMd5 = false;
  uint64_t decoded = 0;
  bool damaged = false;      // libFLAC lost sync, or a frame failed its CRC
};

FLAC__StreamDecoderWriteStatus CountFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const[], void* data) {
  // The block size counts samples per channel, as STREAMINFO's total does, so the two compare
  // directly: a stereo frame of 4096 adds 4096, not 8192.
  static_cast<Decoding*>(data)->decoded += frame->header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void KeepStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  Decoding& decoding = *static_cast<Decoding*>(data);
  decoding.totalStated = metadata->data.stream_info.total_samples;
  // An MD5 field of sixteen zero bytes means that the encoder stored no sum, so one nonzero byte
  // is enough to show there is one.
  for (const FLAC__byte byte : metadata->data.stream_info.md5sum) decoding.hasMd5 = decoding.hasMd5 || byte != 0;
}

void NoteDamage(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
  static_cast<Decoding*>(data)->damaged = true;
}

struct DecoderDeleter {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

Result<Completeness> CheckFlacStream(int fd) {
  const int own = ::dup(fd);
  FILE* file = own < 0 ? nullptr : ::fdopen(own, "rb");
  if (!file) {
    // When fdopen fails it has not taken the duplicate over, so it must be closed here.
    if (own >= 0) ::close(own);
    return Failure(QStringLiteral("its FLAC stream could not be read again to check it"));
  }
  std::rewind(file);
  std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
  Decoding decoding;
  // This setting is only accepted before the decoder is initialised.
  FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
  // The decoder owns the FILE from here, and closes it at finish or when it cannot start.
  if (FLAC__stream_decoder_init_FILE(decoder.get(), file, CountFrame, KeepStreamInfo, NoteDamage, &decoding) !=
      FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return Failure(QStringLiteral("its FLAC stream could not be read again to check it"));
  const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  // The state has to be taken before finish, which resets the decoder; finish in turn is what
  // compares the MD5 sum.
  const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder.get());
  const bool md5Matches = FLAC__stream_decoder_finish(decoder.get());
  if (!processed || decoding.damaged || state != FLAC__STREAM_DECODER_END_OF_STREAM)
    return Failure(QStringLiteral("its FLAC stream is damaged or cut inside a frame"));
  if (decoding.totalStated == 0) return Completeness::Unchecked;
  // The count is compared before the MD5 sum, so a short stream is reported with its figures
  // rather than as a mismatch.
  if (decoding.decoded != decoding.totalStated)
    return Failure(QStringLiteral("only %1 of the %2 samples its FLAC header states could be decoded")
                       .arg(decoding.decoded)
                       .arg(decoding.totalStated));
  if (decoding.hasMd5 && !md5Matches) return Failure(QStringLiteral("its audio does not match the MD5 sum of its FLAC stream"));
  return Completeness::Shown;
}

}  // namespace velmo
