/*
 * Opens a media file with the Windows Media synchronous reader, answers questions about its format
 * and header, and pushes its samples to a callback. Open creates the runtime reader, hands it a
 * FileReadStream and records the stream numbers. ReadSamples applies those numbers and the
 * parameters kept by SetParams through SetUpReading, then loops until the samples end, a read
 * fails or the callback stops it. The queries and ReadSamples need the runtime reader that Open
 * creates and give E_UNEXPECTED without it.
 */
#include "vindra/WmaReader.h"

#include "platform/com/ComPtr.h"
#include "platform/com/NsError.h"
#include "platform/com/Win32Error.h"

#include <cstring>
#include <new>
#include <vector>

namespace vindra {

bool IsRefusedFileName(const char* fileName) {
  if (!fileName || fileName[0] == '\0') return true;
  constexpr char kPrefix[] = "http";
  for (int i = 0; i < 4; ++i) {
    char c = fileName[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;  // also stops at the terminating NUL
  }
  return true;
}

// The runtime reader goes first, while the stream it reads from is still open. Closing the file
// explicitly frees the descriptor even if someone else still holds a reference to the stream.
WmaReader::~WmaReader() {
  if (syncReader_) syncReader_->Release();
  if (fileStream_) {
    fileStream_->CloseFile();
    fileStream_->Release();
  }
}

HRESULT WmaReader::SetParams(DWORD start, DWORD end, BOOL compressed, BOOL audio, BOOL video, BOOL byFrame) {
  // An end of 0 means no end, so start 5000 with end 0 passes while 5000 with 5000 is refused. A
  // refusal leaves the earlier parameters as they were.
  if (end != 0 && end <= start) return E_INVALIDARG;
  rangeStart_ = start;
  rangeEnd_ = end;
  readCompressed_ = compressed;
  selectAudio_ = audio;
  selectVideo_ = video;
  rangeByFrame_ = byFrame;
  return S_OK;
}

HRESULT WmaReader::Open(const char* fileName) {
  if (IsRefusedFileName(fileName)) return E_INVALIDARG;
  HRESULT hr;
  // A runtime reader kept from an earlier Open is used again; after a successful Close there is
  // none and a new one is made.
  if (!syncReader_) {
    hr = WMCreateSyncReader(nullptr, 0, &syncReader_);
    if (FAILED(hr)) {
      syncReader_ = nullptr;
      return hr;
    }
  }
  // A stream left by an earlier open would keep its file open for good.
  if (fileStream_) {
    fileStream_->CloseFile();
    fileStream_->Release();
    fileStream_ = nullptr;
  }
  // The stream is held from here on even if a later step fails; the next Open or the destructor
  // lets it go.
  fileStream_ = new (std::nothrow) FileReadStream();
  if (!fileStream_) return E_OUTOFMEMORY;
  hr = fileStream_->Open(fileName);
  if (FAILED(hr)) return hr;
  hr = syncReader_->OpenStream(fileStream_);
  if (FAILED(hr)) return hr;
  return FindStreamNumbers();
}

HRESULT WmaReader::FindStreamNumbers() {
  ComPtr<IWMProfile> profile;
  HRESULT hr = syncReader_->QueryInterface(IID_IWMProfile, profile.putVoid());
  if (FAILED(hr)) return hr;
  // 0 stands for "no such stream" in SetUpReading, so results of an earlier file must be cleared
  // before the search.
  audioStreamNumber_ = 0;
  videoStreamNumber_ = 0;
  otherAudioStreams_.clear();
  DWORD count = 0;
  hr = profile->GetStreamCount(&count);
  if (FAILED(hr)) return hr;
  // A later stream of a type replaces an earlier one: the last of each type wins.
  for (DWORD index = 0; index < count; ++index) {
    ComPtr<IWMStreamConfig> config;
    hr = profile->GetStream(index, config.put());
    if (FAILED(hr)) return hr;
    WORD number = 0;
    hr = config->GetStreamNumber(&number);
    if (FAILED(hr)) return hr;
    GUID type{};
    hr = config->GetStreamType(&type);
    if (FAILED(hr)) return hr;
    if (type == WMMEDIATYPE_Audio) {
      // The audio stream chosen so far is moved to the list before it is replaced. With audio
      // streams 1, 2 and 5 in that order, 5 ends as the chosen one and the list holds 1 and 2.
      if (audioStreamNumber_ != 0) {
        try {
          otherAudioStreams_.push_back(audioStreamNumber_);
        } catch (const std::bad_alloc&) {
          return E_OUTOFMEMORY;
        }
      }
      audioStreamNumber_ = number;
    } else if (type == WMMEDIATYPE_Video) {
      videoStreamNumber_ = number;
    }
  }
  return S_OK;
}

HRESULT WmaReader::GetOutputParams(BYTE* format, DWORD* formatSize) {
  if (!syncReader_) return E_UNEXPECTED;
  if (!formatSize) return E_POINTER;
  DWORD outputs = 0;
  HRESULT hr = syncReader_->GetOutputCount(&outputs);
  if (FAILED(hr)) return hr;
  ComPtr<IWMOutputMediaProps> props;
  hr = syncReader_->GetOutputProps(outputs - 1, props.put());
  if (FAILED(hr)) return hr;
  DWORD typeSize = 0;
  // The first call, without a buffer, only asks for the size; the second fills a buffer of that
  // size.
  hr = props->GetMediaType(nullptr, &typeSize);
  if (FAILED(hr)) return hr;
  if (typeSize < sizeof(WM_MEDIA_TYPE)) return E_UNEXPECTED;
  // Whole 8-byte units, so the structure at the start is aligned.
  std::vector<ULONGLONG> buffer;
  try {
    // Rounds up to whole units: a size of 90 gives (90 + 7) / 8 = 12 units, or 96 bytes.
    buffer.assign((typeSize + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  auto* mediaType = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  hr = props->GetMediaType(mediaType, &typeSize);
  if (FAILED(hr)) return hr;
  // The smaller of block and capacity is copied, so a 40-byte block with room for 18 gives its
  // first 18 bytes, and the caller then learns the full size of 40. This has to happen before the
  // capacity is overwritten.
  if (format && mediaType->pbFormat)
    std::memcpy(format, mediaType->pbFormat, mediaType->cbFormat < *formatSize ? mediaType->cbFormat : *formatSize);
  *formatSize = mediaType->cbFormat;
  return S_OK;
}

HRESULT WmaReader::GetHeaderAttr(const WCHAR* name, BYTE* value, WORD* valueSize) {
  if (!syncReader_) return E_UNEXPECTED;
  if (!name || !valueSize) return E_POINTER;
  ComPtr<IWMHeaderInfo> headerInfo;
  HRESULT hr = syncReader_->QueryInterface(IID_IWMHeaderInfo, headerInfo.putVoid());
  if (FAILED(hr)) return hr;
  // Stream number 0 asks for attributes of the file as a whole, not of one stream.
  WORD streamNumber = 0;
  WMT_ATTR_DATATYPE type{};
  WORD length = 0;
  hr = headerInfo->GetAttributeByName(&streamNumber, name, &type, nullptr, &length);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(length);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  hr = headerInfo->GetAttributeByName(&streamNumber, name, &type, buffer.data(), &length);
  if (FAILED(hr)) return hr;
  // The caller's count is the room it gave; a value that does not fit is not copied.
  const WORD capacity = *valueSize;
  *valueSize = length;
  if (!value) return S_OK;
  // The full length is already stored by now, so a caller with too little room can allocate that
  // much and ask again.
  if (length > capacity) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(value, buffer.data(), length);
  return S_OK;
}

// Runs at the start of each ReadSamples, which is why changed parameters take effect only at the
// next read. The first failure ends it, and the selections made up to then stay in the runtime
// reader.
HRESULT WmaReader::SetUpReading() {
  HRESULT hr;
  // The callback cannot tell one stream's samples from another's: only the chosen audio stream is read.
  for (WORD other : otherAudioStreams_) {
    WMT_STREAM_SELECTION off = WMT_OFF;
    hr = syncReader_->SetStreamsSelected(1, &other, &off);
    if (FAILED(hr)) return hr;
  }
  if (audioStreamNumber_ != 0) {
    WMT_STREAM_SELECTION selection = selectAudio_ ? WMT_ON : WMT_OFF;
    hr = syncReader_->SetStreamsSelected(1, &audioStreamNumber_, &selection);
    if (FAILED(hr)) return hr;
    hr = syncReader_->SetReadStreamSamples(audioStreamNumber_, readCompressed_);
    if (FAILED(hr)) return hr;
  }
  bool frameRange = false;
  if (videoStreamNumber_ != 0) {
    WMT_STREAM_SELECTION selection = selectVideo_ ? WMT_ON : WMT_OFF;
    hr = syncReader_->SetStreamsSelected(1, &videoStreamNumber_, &selection);
    if (FAILED(hr)) return hr;
    hr = syncReader_->SetReadStreamSamples(videoStreamNumber_, readCompressed_);
    if (FAILED(hr)) return hr;
    // A frame range needs a video stream to count in. Without one, frameRange stays false and the
    // same two numbers are taken as milliseconds below. Frames 10 to 35 give a start of 10 and a
    // count of 25.
    if (rangeByFrame_) {
      const LONGLONG frames = rangeEnd_ == 0 ? 0 : static_cast<LONGLONG>(rangeEnd_ - rangeStart_);
      hr = syncReader_->SetRangeByFrame(videoStreamNumber_, rangeStart_, frames);
      if (FAILED(hr)) return hr;
      frameRange = true;
    }
  }
  if (!frameRange) {
    // Milliseconds to 100-ns units.
    const LONGLONG duration = rangeEnd_ == 0 ? 0 : static_cast<LONGLONG>((rangeEnd_ - rangeStart_) * 10'000);
    // Start 1500 and end 4000 become a start of 15,000,000 and a duration of 25,000,000. The
    // fields are 64-bit, so even the largest 32-bit millisecond value can be multiplied without
    // overflow.
    hr = syncReader_->SetRange(rangeStart_ * 10'000, duration);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WmaReader::ReadSamples(SampleCallback callback) {
  if (!syncReader_) return E_UNEXPECTED;
  if (!callback) return E_POINTER;
  HRESULT hr = SetUpReading();
  if (FAILED(hr)) return hr;
  for (;;) {
    INSSBuffer* sample = nullptr;
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 0;
    WORD stream = 0;
    const HRESULT read = syncReader_->GetNextSample(0, &sample, &time, &duration, &flags, &output, &stream);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (sample) sample->GetBufferAndLength(&data, &length);
    // Called before the read's result is looked at: the read that ends the loop gets null and 0.
    const int32_t answer = callback(data, length);
    // The sample owns the bytes the callback was given, so it is released only after the callback
    // returns.
    if (sample) sample->Release();
    // Only exactly 1 stops the loop. This test comes before the end-of-samples mapping, so a
    // callback that answers 1 to the final null call makes the method return NS_E_NO_MORE_SAMPLES
    // instead of S_OK.
    if (answer == 1) return read;
    if (FAILED(read)) return read == NS_E_NO_MORE_SAMPLES ? S_OK : read;
  }
}

// Ends the runtime reader only; the file stream stays held until the next Open or the destructor.
// If the runtime's Close fails, the reader is kept, so the call can be repeated.
HRESULT WmaReader::Close() {
  if (!syncReader_) return S_OK;
  const HRESULT hr = syncReader_->Close();
  if (FAILED(hr)) return hr;
  syncReader_->Release();
  syncReader_ = nullptr;
  return hr;
}

}  // namespace vindra
