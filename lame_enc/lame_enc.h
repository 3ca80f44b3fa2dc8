#pragma once
// LAME's stream interface (the calls of its Windows encoder library) over libmp3lame.
//
// A caller fills a BE_CONFIG, opens a stream with beInitStream, which tells it how many 16-bit samples
// to hand over per call and how large an output buffer one call may fill, feeds interleaved samples to
// beEncodeChunk, flushes with beDeinitStream and releases the stream with beCloseStream. After the
// output file is closed, beWriteVBRHeader puts the final Xing/LAME tag of the calling thread's last
// stream over the placeholder frame at the start of that file.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t BE_ERR;

#define BE_ERR_SUCCESSFUL 0x00000000u
#define BE_ERR_INVALID_FORMAT 0x00000001u
#define BE_ERR_INVALID_FORMAT_PARAMETERS 0x00000002u
#define BE_ERR_NO_MORE_HANDLES 0x00000003u
#define BE_ERR_INVALID_HANDLE 0x00000004u
#define BE_ERR_BUFFER_TOO_SMALL 0x00000005u

// dwConfig: the only layout this layer reads.
#define BE_CONFIG_LAME 256u

// nMode
enum { BE_MP3_MODE_STEREO = 0, BE_MP3_MODE_JSTEREO = 1, BE_MP3_MODE_DUALCHANNEL = 2, BE_MP3_MODE_MONO = 3 };

// nPreset; LQP_NOPRESET leaves the quality to LAME's own default
enum { LQP_NOPRESET = -1, LQP_NORMAL = 0, LQP_LOW = 1, LQP_HIGH = 2, LQP_VOICE = 3, LQP_R3MIX = 4 };

// nVbrMethod
enum {
  VBR_METHOD_DEFAULT = 0,
  VBR_METHOD_OLD = 1,
  VBR_METHOD_NEW = 2,
  VBR_METHOD_MTRH = 3,
  VBR_METHOD_ABR = 4
};

// Sample rates a stream accepts as input; LAME resamples what it cannot encode directly.
#define BE_MIN_SAMPLE_RATE 1000u
#define BE_MAX_SAMPLE_RATE 768000u

#define BE_MAX_HOMEPAGE 128

#pragma pack(push, 1)

// The configuration block, 332 bytes, little-endian; 32-bit booleans are true when non-zero.
typedef struct {
  uint32_t dwConfig;  // BE_CONFIG_LAME
  union {
    struct {
      uint32_t dwStructVersion;  // 1
      uint32_t dwStructSize;     // sizeof(BE_CONFIG)
      uint32_t dwSampleRate;     // input rate, Hz
      uint32_t dwReSampleRate;   // output rate, 0: LAME decides
      int32_t nMode;             // BE_MP3_MODE_*; mono reads one channel, the others two
      uint32_t dwBitrate;        // CBR rate, or the VBR minimum (0: LAME's own), kbit/s
      uint32_t dwMaxBitrate;     // VBR maximum (0: LAME's own), kbit/s
      int32_t nPreset;           // LQP_*
      uint32_t dwMpegVersion;    // not read: the sample rate decides
      uint32_t dwPsyModel;       // not read
      uint32_t dwEmphasis;       // 0 none, 1 50/15 us, 3 CCITT J.17
      int32_t bPrivate;
      int32_t bCRC;
      int32_t bCopyright;
      int32_t bOriginal;
      int32_t bWriteVBRHeader;  // keep the Xing/LAME tag for beWriteVBRHeader
      int32_t bEnableVBR;
      int32_t nVBRQuality;    // 0 (best) to 9
      uint32_t dwVbrAbr_bps;  // ABR target, bit/s (values below 1000 are read as kbit/s)
      int32_t nVbrMethod;     // VBR_METHOD_*
      int32_t bNoRes;
      int32_t bStrictIso;
      uint16_t nQuality;  // low byte: LAME quality 0..9, high byte: its complement; else unused
      uint8_t btReserved[238];
    } LHV1;
  } format;
} BE_CONFIG, *PBE_CONFIG;

typedef struct {
  uint8_t byDLLMajorVersion;  // this layer
  uint8_t byDLLMinorVersion;
  uint8_t byMajorVersion;  // libmp3lame's engine
  uint8_t byMinorVersion;
  uint8_t byDay;  // release date of this layer
  uint8_t byMonth;
  uint16_t wYear;
  char zHomepage[BE_MAX_HOMEPAGE + 1];
  uint8_t byAlphaLevel;
  uint8_t byBetaLevel;
  uint8_t byMMXEnabled;
  uint8_t btReserved[125];
} BE_VERSION, *PBE_VERSION;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(BE_CONFIG) == 332, "BE_CONFIG is 332 bytes");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwStructVersion) == 4, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwSampleRate) == 12, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwReSampleRate) == 16, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.nMode) == 20, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwBitrate) == 24, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwMaxBitrate) == 28, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.nPreset) == 32, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwMpegVersion) == 36, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwEmphasis) == 44, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bPrivate) == 48, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bCRC) == 52, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bCopyright) == 56, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bOriginal) == 60, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bWriteVBRHeader) == 64, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bEnableVBR) == 68, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.nVBRQuality) == 72, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwVbrAbr_bps) == 76, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.nVbrMethod) == 80, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bNoRes) == 84, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.bStrictIso) == 88, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.nQuality) == 92, "layout");
static_assert(offsetof(BE_CONFIG, format.LHV1.btReserved) == 94, "layout");
#endif

// An open encoder stream.
typedef struct be_stream* HBE_STREAM;
typedef HBE_STREAM* PHBE_STREAM;

// Opens a stream. *dwSamples: the number of 16-bit samples (all channels together) to pass per
// beEncodeChunk call; *dwBufferSize: the output buffer size one call (and beDeinitStream) may fill.
// Refuses (and leaves the three outputs alone) a configuration it cannot encode, among them input
// rates outside BE_MIN_SAMPLE_RATE..BE_MAX_SAMPLE_RATE.
BE_ERR beInitStream(const BE_CONFIG* pbeConfig, uint32_t* dwSamples, uint32_t* dwBufferSize,
                    PHBE_STREAM phbeStream);

// Encodes nSamples interleaved 16-bit samples (a multiple of the channel count); pOutput holds
// dwBufferSize bytes, *pdwOutput receives the number of MP3 bytes produced (possibly 0).
BE_ERR beEncodeChunk(HBE_STREAM hbeStream, uint32_t nSamples, const short* pSamples,
                     uint8_t* pOutput, uint32_t* pdwOutput);

// Encodes as beEncodeChunk, from float samples on the 16-bit scale (a 16-bit sample s is s.0f, the
// fraction the bits below it), for sources of more than 16 bits a sample. Values beyond +-32768 are
// encoded as they are.
BE_ERR beEncodeChunkFloat(HBE_STREAM hbeStream, uint32_t nSamples, const float* pSamples,
                          uint8_t* pOutput, uint32_t* pdwOutput);

// Flushes the last frames into pOutput (dwBufferSize bytes) and keeps the stream's final
// Xing/LAME tag, when it writes one, for beWriteVBRHeader on this thread.
BE_ERR beDeinitStream(HBE_STREAM hbeStream, uint8_t* pOutput, uint32_t* pdwOutput);

// The stream's encoder delay (samples LAME puts before the first input sample) and, after
// beDeinitStream, its padding (samples after the last), as its tag records them; for a decode
// trimmed as a gapless player trims it while the stream is being written. Either pointer may be null.
BE_ERR beGetDelayAndPadding(HBE_STREAM hbeStream, int* delay, int* padding);

// Releases the stream; the handle is invalid afterwards.
BE_ERR beCloseStream(HBE_STREAM hbeStream);

// This layer's version and libmp3lame's.
void beVersion(PBE_VERSION pbeVersion);

// Writes the tag kept by this thread's last beDeinitStream over the placeholder frame where the
// audio of the closed file starts (after an ID3v2 tag, if there is one). Changes nothing and fails
// when no tag is kept, the file cannot be opened, or its first frame is not the tag's placeholder.
BE_ERR beWriteVBRHeader(const char* lpszFileName);

#ifdef __cplusplus
}
#endif
