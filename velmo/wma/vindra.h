#pragma once
// Binding of the WMA reader library libvindra.so, loaded by its bare name at start-up, and the one
// process-wide lock that keeps its call sequences from overlapping.

#include "platform/com/Types.h"
#include "vindra/vindra_api.h"

#include <QString>

namespace velmo {

// True when the media runtime is recent enough and libvindra.so was loaded with all its entries.
bool WmaAvailable();
// Loads and binds the library once (called at program start); later calls return the first answer.
bool BindVindra();
// Releases the library; only after the encoder thread has ended. Waits for a sequence in progress.
void UnbindVindra();

// Binds from one folder instead of the usual search: the version test on folder/libwmvcore.so,
// then folder/libvindra.so. Replaces any earlier binding. BindVindra binds the same way through the
// library search; tests use this to set up each state of the binding within one process.
bool BindVindraFrom(const QString& folder);

// Why WMA support is not available (empty when it is): the text of the error the entries raise.
QString WmaUnavailableReason();

// The eight entries, called exactly as the library's exports; callers hold a WmaSequenceLock around
// each whole sequence. While WMA support is not available none of them calls into the library, not
// even an entry that was bound: each raises velmo::Exception with WmaUnavailableReason().
HRESULT WmaInit();
int32_t WmaDeInit();
HRESULT WmaClose();
HRESULT WmaOpen(const char* fileName);
HRESULT WmaReadSamples(SampleCallback callback);
HRESULT WmaSetParams(uint32_t rangeStart, uint32_t rangeEnd, int32_t readCompressed,
                     int32_t selectAudio, int32_t selectVideo, int32_t rangeByFrame);
HRESULT WmaGetOutputParams(uint8_t* format, uint32_t* formatSize);
HRESULT WmaGetHeaderAttr(const char16_t* name, uint8_t* value, uint16_t* valueSize);

// Holds the process-wide lock of library sequences for its lifetime: the library keeps one reader
// per process, so a query on the main thread must never overlap a conversion on the encoder thread.
// On the main thread the wait serves the events through which a converting thread waits for the
// main thread (its progress display, a report), so the two can never block each other.
class WmaSequenceLock {
 public:
  WmaSequenceLock();
  ~WmaSequenceLock();
  WmaSequenceLock(const WmaSequenceLock&) = delete;
  WmaSequenceLock& operator=(const WmaSequenceLock&) = delete;
};

}  // namespace velmo
