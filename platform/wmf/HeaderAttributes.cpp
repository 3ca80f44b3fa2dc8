/*
 * Collects a file's metadata into a map from UTF-16 names to typed byte values. readFrom starts
 * afresh, stores the duration, then walks FFmpeg's dictionary, renames the keys that kNames lists,
 * keeps others under their own name and encodes the values as text. find hands out pointers into
 * the map, which hold until the next readFrom.
 */
#include "platform/wmf/HeaderAttributes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace wmf {
namespace {

// FFmpeg keeps header attributes under its own metadata names; these are the ASF names they came from.
struct NameMapping {
  const char16_t* asfName;
  // Either name leads to the same asfName; null fills an unused second place.
  const char* ffmpegNames[2];
};

constexpr NameMapping kNames[] = {
    {u"Title", {"title", nullptr}},
    {u"Author", {"artist", "author"}},
    {u"Copyright", {"copyright", nullptr}},
    {u"Description", {"comment", "description"}},
    {u"Rating", {"rating", nullptr}},
    {u"WM/AlbumTitle", {"album", nullptr}},
    {u"WM/AlbumArtist", {"album_artist", nullptr}},
    {u"WM/Genre", {"genre", nullptr}},
    {u"WM/Year", {"date", "year"}},
    {u"WM/TrackNumber", {"track", nullptr}},
    {u"WM/Composer", {"composer", nullptr}},
    {u"WM/Publisher", {"publisher", nullptr}},
    {u"WM/EncodedBy", {"encoded_by", nullptr}},
    {u"WM/Language", {"language", nullptr}},
    {u"WM/PartOfSet", {"disc", nullptr}},
    {u"WM/ToolName", {"encoder", nullptr}},
};

const NameMapping* MappingForFfmpegName(const char* key) {
  for (const NameMapping& mapping : kNames)
    for (const char* name : mapping.ffmpegNames)
      if (name && std::strcmp(name, key) == 0) return &mapping;
  return nullptr;
}

Attribute TextAttribute(const char* utf8) {
  const std::u16string text = Utf16FromUtf8(utf8);
  Attribute attribute{WMT_TYPE_STRING, {}};
  // The extra unit stays zero and is the terminating NUL: Hi becomes 48 00 69 00 00 00.
  attribute.value.resize((text.size() + 1) * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    attribute.value[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    attribute.value[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
  return attribute;
}

Attribute QwordAttribute(QWORD value) {
  Attribute attribute{WMT_TYPE_QWORD, std::vector<BYTE>(8)};
  // Low byte first, whatever the machine's own order: 258 gives 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) attribute.value[i] = static_cast<BYTE>(value >> (8 * i));
  return attribute;
}

// The longest stream, in 100-ns units; the container's own figure when no stream says.
QWORD Duration(const AVFormatContext* format) {
  int64_t longest = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
    // Streams count in their own time bases, so they are compared only after scaling: 5000 at
    // 1/1000 s is 50,000,000 units.
    longest = std::max(longest, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 10'000'000}));
  }
  if (longest == 0 && format->duration != AV_NOPTS_VALUE && format->duration > 0)
    longest = av_rescale_q(format->duration, AV_TIME_BASE_Q, AVRational{1, 10'000'000});
  return static_cast<QWORD>(longest);
}

}  // namespace

void HeaderAttributes::readFrom(const AVFormatContext* format) {
  attributes_.clear();
  duration_ = Duration(format);
  // Stored as a number before the walk; the name check in the loop keeps a text entry from taking
  // its place.
  attributes_[u"Duration"] = QwordAttribute(duration_);
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with this flag matches every entry, and passing the last entry back steps to the
  // one after it.
  while ((entry = av_dict_get(format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    const NameMapping* mapping = MappingForFfmpegName(entry->key);
    const std::u16string name = mapping ? std::u16string(mapping->asfName) : Utf16FromUtf8(entry->key);
    Attribute attribute = TextAttribute(entry->value);
    // A length must fit the 16-bit count of the interface.
    if (attribute.value.size() > 0xFFFF || name == u"Duration") continue;
    attributes_.emplace(name, std::move(attribute));  // the first of two FFmpeg names wins
  }
}

const Attribute* HeaderAttributes::find(const std::u16string& name) const {
  const auto it = attributes_.find(name);
  return it == attributes_.end() ? nullptr : &it->second;
}

std::u16string Utf16FromUtf8(const char* text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t code;
    int extra;
    if (*p < 0x80) {
      code = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      code = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      code = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      code = *p & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte, or a lead byte from F8 up, costs one byte and gives one
      // replacement character.
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    ++p;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      // The offending byte is not consumed: it may start the next character, or be the NUL that
      // has to end the outer loop.
      if ((*p & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (*p & 0x3F);
      ++p;
    }
    // The smallest code that needs each number of continuation bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; surrogate codes are refused as well.
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
    } else if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which gives the pair D83D DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

}  // namespace wmf
