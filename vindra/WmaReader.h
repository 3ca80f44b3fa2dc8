#pragma once
// The library's one reader object: the runtime's synchronous reader over a FileReadStream of the
// open file, the file's audio and video stream numbers and the reading parameters.

#include "platform/wmf/WmInterfaces.h"
#include "vindra/FileReadStream.h"
#include "vindra/vindra_api.h"

#include <vector>

namespace vindra {

class WmaReader {
 public:
  WmaReader() = default;
  // Releases the runtime reader if still held, then closes the file and drops the stream.
  virtual ~WmaReader();
  WmaReader(const WmaReader&) = delete;
  WmaReader& operator=(const WmaReader&) = delete;

  // Stores the parameters for the next read; a non-zero end not after the start is refused.
  HRESULT SetParams(DWORD start, DWORD end, BOOL compressed, BOOL audio, BOOL video, BOOL byFrame);
  // The name checks come first; then the runtime reader, the file and the stream numbers.
  HRESULT Open(const char* fileName);
  HRESULT GetOutputParams(BYTE* format, DWORD* formatSize);
  HRESULT GetHeaderAttr(const WCHAR* name, BYTE* value, WORD* valueSize);
  HRESULT ReadSamples(SampleCallback callback);
  HRESULT Close();

  WORD audioStreamNumber() const { return audioStreamNumber_; }
  WORD videoStreamNumber() const { return videoStreamNumber_; }

 private:
  HRESULT FindStreamNumbers();
  HRESULT SetUpReading();

  IWMSyncReader* syncReader_ = nullptr;
  WORD audioStreamNumber_ = 0;
  WORD videoStreamNumber_ = 0;
  QWORD rangeStart_ = 0;
  QWORD rangeEnd_ = 0;
  BOOL readCompressed_ = 0;
  BOOL selectAudio_ = 1;
  BOOL selectVideo_ = 1;
  BOOL rangeByFrame_ = 0;
  FileReadStream* fileStream_ = nullptr;
  // The audio streams met before the chosen (last) one. The runtime reads every stream unless told
  // otherwise, and a second audio stream's samples would come mixed in with the chosen one's.
  std::vector<WORD> otherAudioStreams_;
};

// True for a name the library refuses: null, empty, or beginning with "http" in any letter case.
bool IsRefusedFileName(const char* fileName);

}  // namespace vindra
