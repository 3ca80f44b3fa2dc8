#ifndef VINDRA_VINDRA_API_H
#define VINDRA_VINDRA_API_H
/*
 * The exports of libvindra.so, the WMA reader library: plain C functions that return HRESULTs
 * (32-bit signed, negative means failure). One use is one sequence on one thread:
 * vindra_Init, optionally vindra_SetParams, vindra_Open, any of vindra_GetOutputParams,
 * vindra_GetHeaderAttr and vindra_ReadSamples, vindra_Close (may be left out), vindra_DeInit.
 * The library keeps one reader per process and takes no lock: one sequence at a time.
 *
 * The *_t types are the exports' function pointer types, for binding them by name with dlsym.
 */

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Gets each decoded sample's bytes, valid only during the call; returning 1 stops the reading.
 * The read that ends the samples (or fails) is passed as a null pointer and length 0. */
typedef int32_t (*SampleCallback)(const uint8_t* data, uint32_t length);

/* Initialises COM on the calling thread and creates the reader; returns the COM result
 * (S_FALSE, 1, when the thread was already initialised). */
int32_t vindra_Init(void);
/* Releases what is still open, then ends the COM initialisation of vindra_Init. Always 0. */
int32_t vindra_DeInit(void);
/* Range in milliseconds (or video frames with rangeByFrame); rangeEnd 0 reads to the end, a
 * non-zero rangeEnd not after rangeStart gives E_INVALIDARG. The booleans are 32-bit. Takes
 * effect at the next vindra_ReadSamples. */
int32_t vindra_SetParams(uint32_t rangeStart, uint32_t rangeEnd, int32_t readCompressed, int32_t selectAudio,
                         int32_t selectVideo, int32_t rangeByFrame);
/* A local file name (UTF-8). Null, empty and names beginning with "http" in any case give
 * E_INVALIDARG; a missing file 0x80070002; a name that is not a regular file E_FAIL. */
int32_t vindra_Open(const char* fileName);
/* The last output's format block (for audio a WAVEFORMATEX, 18 bytes, or a longer structure
 * beginning with one). *formatSize is the capacity of format on entry (format may be null) and
 * the block's full size on return; at most the capacity is copied. */
int32_t vindra_GetOutputParams(uint8_t* format, uint32_t* formatSize);
/* A file-level header attribute by name ("Duration": 64-bit count of 100-ns units, 8 bytes;
 * text attributes such as "Title" as UTF-16 with a terminating NUL). *valueSize is the capacity
 * of value on entry and the value's size on return; with value null only the size is returned.
 * A value larger than the capacity is not copied: HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
 * 0x8007007A. */
int32_t vindra_GetHeaderAttr(const char16_t* name, uint8_t* value, uint16_t* valueSize);
/* Reads all samples in the range and hands each to callback; S_OK at the end, the read's
 * result when the callback returned 1, or the first failure. */
int32_t vindra_ReadSamples(SampleCallback callback);
/* Closes the runtime reader (S_OK when there is none). */
int32_t vindra_Close(void);
/* Does nothing. Always 0. */
int32_t vindra_GetStreamNumbers(void);

typedef int32_t (*vindra_Init_t)(void);
typedef int32_t (*vindra_DeInit_t)(void);
typedef int32_t (*vindra_SetParams_t)(uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*vindra_Open_t)(const char*);
typedef int32_t (*vindra_GetOutputParams_t)(uint8_t*, uint32_t*);
typedef int32_t (*vindra_GetHeaderAttr_t)(const char16_t*, uint8_t*, uint16_t*);
typedef int32_t (*vindra_ReadSamples_t)(SampleCallback);
typedef int32_t (*vindra_Close_t)(void);
typedef int32_t (*vindra_GetStreamNumbers_t)(void);

#ifdef __cplusplus
}
#endif

#endif
