// An ASF file through the media runtime, in the reader library's sequence: open (the library's file
// stream over the bytes), the output format, every header attribute the runtime names, then all
// samples, decoded.
#include "tests/fuzz/FuzzInput.h"
#include "vindra/WmaReader.h"

#include <QFile>
#include <vector>

namespace {

const char16_t* const kAttributes[] = {
    u"Duration",      u"Title",          u"Author",      u"Copyright",    u"Description",
    u"Rating",        u"WM/AlbumTitle",  u"WM/AlbumArtist", u"WM/Genre",  u"WM/Year",
    u"WM/TrackNumber", u"WM/Composer",   u"WM/Publisher", u"WM/EncodedBy", u"WM/Language",
    u"WM/PartOfSet",  u"WM/ToolName",    u"NoSuchAttribute"};

int32_t TouchSample(const uint8_t* data, uint32_t length) {
  // Reading every byte lets the sanitizer see a buffer shorter than its length.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = uint8_t(sum + data[i]);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  vindra::WmaReader reader;
  if (FAILED(reader.Open(QFile::encodeName(file.path()).constData()))) return 0;

  BYTE format[64];
  DWORD formatSize = sizeof format;
  reader.GetOutputParams(format, &formatSize);
  for (const char16_t* name : kAttributes) {
    WORD valueSize = 0;
    if (FAILED(reader.GetHeaderAttr(name, nullptr, &valueSize))) continue;
    std::vector<BYTE> value(valueSize);
    reader.GetHeaderAttr(name, value.data(), &valueSize);
  }
  reader.ReadSamples(TouchSample);
  reader.Close();
  return 0;
}
