/*
 * Makes short tagged audio files for tests and reads the tags of MP3 files back. FixtureValues is
 * the one source of the text: MetadataArguments turns it into ffmpeg arguments, and the wav_id3
 * branch of MakeTaggedSource stores it through TagLib. A kind from TaggedKinds selects its branch
 * by name, and the folder passed in holds both the fixture and a cover.png that later calls reuse.
 * Reading takes two routes, TagLib for the values and a walk over the raw bytes for the frames as
 * stored. A fixture that did not come about ends in an exception, whereas an MP3 without a tag
 * reads as an empty result.
 */
#include "tests/tags/TagFixtures.h"

#include "tests/support/TestSupport.h"
#include "tests/support/WmaFixtures.h"
#include "velmo/tags/TagText.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/apetag.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

namespace velmo::test {
namespace {

QStringList AllFields() {
  return {"title", "artist", "album", "albumArtist", "track", "disc", "date", "genre", "composer", "comment"};
}

// The keys are ffmpeg's, so albumArtist becomes album_artist here. Each field adds two arguments,
// for example "-metadata" and "track=3/12".
QStringList MetadataArguments() {
  const SourceTags v = FixtureValues();
  const std::pair<const char*, QString> pairs[] = {
      {"title", v.title},   {"artist", v.artist}, {"album", v.album},       {"album_artist", v.albumArtist},
      {"track", v.track},   {"disc", v.disc},     {"date", v.date},         {"genre", v.genre},
      {"composer", v.composer}, {"comment", v.comment}};
  QStringList arguments;
  for (const auto& [key, value] : pairs) arguments << "-metadata" << QStringLiteral("%1=%2").arg(key, value);
  return arguments;
}

// Has to open the command: MakeTaggedSource maps the tone as input 0 and the picture as input 1.
const QStringList kTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2"};

// A missing key and an empty value both give an empty string. Several values are joined, so "A"
// and "B" come back as "A/B".
QString Field(const TagLib::PropertyMap& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? QString() : FromTagLib(it->second.toString("/"));
}

}  // namespace

// Each field has a different value, so two fields swapped on the way show up in a comparison.
// Track and disc carry number and total in one string. No picture is set here; the cover comes
// from CoverPng.
SourceTags FixtureValues() {
  SourceTags v;
  v.title = QStringLiteral("Café – 東京");
  v.artist = QStringLiteral("Åsa Ñandú");
  v.album = QStringLiteral("Album №1 – 東京");
  v.albumArtist = QStringLiteral("Ënsemble Ω");
  v.track = QStringLiteral("3/12");
  v.disc = QStringLiteral("1/2");
  v.date = QStringLiteral("2024");
  v.genre = QStringLiteral("Jazz – Ōsaka");  // outside Latin-1, else TagLib writes TCON in Latin-1
  v.composer = QStringLiteral("Zoë Čapek");
  v.comment = QStringLiteral("Ein Kommentar – ü");
  return v;
}

// The name is also the key of the property table in MakeTaggedSource, whose at() throws for a name
// it lacks, so a new field has to be added in both places.
const std::vector<TagField>& TagFields() {
  static const std::vector<TagField> fields = {
      {"title", &SourceTags::title},     {"artist", &SourceTags::artist},
      {"album", &SourceTags::album},     {"albumArtist", &SourceTags::albumArtist},
      {"track", &SourceTags::track},     {"disc", &SourceTags::disc},
      {"date", &SourceTags::date},       {"genre", &SourceTags::genre},
      {"composer", &SourceTags::composer}, {"comment", &SourceTags::comment}};
  return fields;
}

QByteArray CoverPng(const QString& folder) {
  const QString path = QDir(folder).filePath("cover.png");
  // An existing cover.png is taken as it is, so fixtures made in the same folder share the same
  // picture bytes.
  if (!QFile::exists(path))
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16", "-frames:v", "1", "-f", "image2", "-c:v", "png", path});
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no cover");
  return file.readAll();
}

// The name has to match a branch of MakeTaggedSource and is also the file's base name, which keeps
// wav_info.wav and wav_id3.wav apart in one folder.
const std::vector<TaggedKind>& TaggedKinds() {
  static const std::vector<TaggedKind> kinds = {
      {"flac", "flac", AllFields(), true, false},
      // ffmpeg writes only the INFO chunks RIFF defines.
      {"wav_info", "wav", {"title", "artist", "album", "track", "date", "genre", "comment"}, false, false},
      {"wav_id3", "wav", AllFields(), true, false},
      {"aiff", "aiff", AllFields(), true, false},
      {"wma", "wma", AllFields(), false, true},
      {"ogg_vorbis", "ogg", AllFields(), false, true},
      {"opus", "opus", AllFields(), false, true},
      {"m4a_aac", "m4a", AllFields(), true, true},
      // ffmpeg writes the APE tag's text; TagLib adds the cover as APE's binary item.
      {"wavpack", "wv", AllFields(), true, false},
      {"tta", "tta", AllFields(), false, false, false},
      {"matroska", "mka", AllFields(), true, false, false},
  };
  return kinds;
}

QString MakeTaggedSource(const TaggedKind& kind, const QString& folder) {
  const QString name = QString::fromLatin1(kind.name);
  const QString path = QDir(folder).filePath(name + "." + kind.extension);
  const QString cover = QDir(folder).filePath("cover.png");
  // The result is dropped; the call is made so that the file at cover exists before ffmpeg takes
  // it as an input or attachment.
  CoverPng(folder);
  // Once one -map is given, ffmpeg no longer picks streams itself, so audio and picture are both
  // named. Copying keeps the PNG's bytes, and attached_pic marks the stream as a cover rather than
  // a video track.
  const QStringList withCover = {"-i", cover, "-map", "0:a", "-map", "1:v", "-c:v", "copy",
                                 "-disposition:v", "attached_pic"};
  if (name == "flac") {
    // The comment on the video stream is where ffmpeg takes the picture's type from; it is
    // separate from the file's own comment field.
    RunFfmpeg(kTone + withCover + MetadataArguments() + QStringList{"-metadata:s:v", "comment=Cover (front)", path});
  } else if (name == "wav_info") {
    RunFfmpeg(kTone + MetadataArguments() + QStringList{path});
  } else if (name == "aiff") {
    // ffmpeg's AIFF writer adds the ID3 chunk only when write_id3v2 asks for it.
    RunFfmpeg(kTone + withCover + MetadataArguments() +
              QStringList{"-metadata:s:v", "comment=Cover (front)", "-write_id3v2", "1", path});
  } else if (name == "wma") {
    // The year under its WMA name; ffmpeg keeps "date" under its own.
    RunFfmpeg(kTone + MetadataArguments() +
              QStringList{"-metadata", "WM/Year=" + FixtureValues().date, "-c:a", "wmav2", "-b:a", "128k", "-f", "asf", path});
  } else if (name == "ogg_vorbis") {
    RunFfmpeg(kTone + MetadataArguments() + QStringList{"-c:a", "libvorbis", path});
  } else if (name == "opus") {
    RunFfmpeg(kTone + MetadataArguments() + QStringList{"-c:a", "libopus", path});
  } else if (name == "m4a_aac") {
    RunFfmpeg(kTone + withCover + MetadataArguments() + QStringList{"-c:a", "aac", path});
  } else if (name == "wavpack") {
    RunFfmpeg(kTone + MetadataArguments() + QStringList{"-c:a", "wavpack", path});
    TagLib::WavPack::File wavpack(QFile::encodeName(path).constData());
    // An APE cover item is a file name, a zero byte and then the image. "cover.png" has nine
    // characters, so the PNG starts at offset 10.
    const QByteArray item = QByteArray("cover.png") + '\0' + CoverPng(folder);
    wavpack.APETag()->setData("Cover Art (Front)", TagLib::ByteVector(item.constData(), unsigned(item.size())));
    if (!wavpack.save()) throw std::runtime_error("TagLib did not save " + path.toStdString());
  } else if (name == "tta") {
    RunFfmpeg(kTone + MetadataArguments() + QStringList{path});
  } else if (name == "matroska") {
    // Matroska holds the cover as an attached file, not as a video stream, and the attachment
    // needs its MIME type stated.
    RunFfmpeg(kTone + MetadataArguments() +
              QStringList{"-attach", cover, "-metadata:s:t", "mimetype=image/png", "-c:a", "flac", path});
  } else if (name == "wav_id3") {
    // ffmpeg writes no `id3 ` chunk into WAV files; TagLib does.
    RunFfmpeg(kTone + QStringList{path});
    TagLib::RIFF::WAV::File wav(QFile::encodeName(path).constData());
    const SourceTags v = FixtureValues();
    TagLib::PropertyMap map;
    for (const TagField& field : TagFields()) {
      // Translates the names of TagFields into TagLib's property names; static, so it is built
      // once and not for each field.
      static const std::map<std::string, const char*> keys = {
          {"title", "TITLE"}, {"artist", "ARTIST"}, {"album", "ALBUM"}, {"albumArtist", "ALBUMARTIST"},
          {"track", "TRACKNUMBER"}, {"disc", "DISCNUMBER"}, {"date", "DATE"}, {"genre", "GENRE"},
          {"composer", "COMPOSER"}, {"comment", "COMMENT"}};
      map.insert(keys.at(field.name), ToTagLib(v.*field.member));
    }
    wav.ID3v2Tag()->setProperties(map);
    // Not deleted here: addFrame hands the frame to the tag, which then owns it.
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    const QByteArray png = CoverPng(folder);
    picture->setMimeType("image/png");
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(TagLib::ByteVector(png.constData(), unsigned(png.size())));
    wav.ID3v2Tag()->addFrame(picture);
    if (!wav.save()) throw std::runtime_error("TagLib did not save " + path.toStdString());
  }
  // A kind whose name matches no branch also arrives here, without anything having been written.
  if (!QFile::exists(path)) throw std::runtime_error("no fixture " + path.toStdString());
  return path;
}

// Anything but a v2.3 tag gives an empty list with textIsUtf16 left true, so the flag tells
// something only together with the ids.
QStringList StoredId3v23Frames(const QByteArray& bytes, bool* textIsUtf16) {
  QStringList ids;
  if (textIsUtf16) *textIsUtf16 = true;
  if (bytes.size() < 10 || !bytes.startsWith("ID3") || bytes[3] != 3) return ids;
  // Goes through uint8_t because char may be signed: 0x80 would otherwise widen to 0xFFFFFF80 and
  // spoil the sizes.
  const auto byte = [&](qsizetype at) { return uint32_t(uint8_t(bytes[at])); };
  // The tag's size has seven bits per byte and leaves out the 10-byte header: size bytes 0 0 2 1
  // mean 2 * 128 + 1 = 257, so the tag ends at 267, or earlier where bytes does.
  const qsizetype end = std::min<qsizetype>(bytes.size(), 10 + qsizetype(byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)));
  // A zero byte in place of an id is the start of the padding, which ends the frames.
  for (qsizetype at = 10; at + 10 <= end && bytes[at] != '\0';) {
    const QString id = QString::fromLatin1(bytes.mid(at, 4));
    // Unlike the tag's size, a v2.3 frame size uses all eight bits: 0 0 2 1 mean 513 here, and the
    // next frame starts 10 + 513 bytes on.
    const qsizetype size = qsizetype(byte(at + 4) << 24 | byte(at + 5) << 16 | byte(at + 6) << 8 | byte(at + 7));
    ids << id;
    // COMM and APIC do not start with T, but their bodies begin with an encoding byte as text
    // frames do.
    const bool hasText = id.startsWith('T') || id == "COMM" || id == "APIC";
    if (textIsUtf16 && hasText && size > 0 && bytes[at + 10] != 1) *textIsUtf16 = false;
    at += 10 + size;
  }
  return ids;
}

Mp3Tags ReadMp3Tags(const QString& path) {
  Mp3Tags result;
  // The false skips the audio properties, as only the tag is wanted.
  TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return result;
  // Owned by file, so the pointer and the frames reached through it are valid only while file
  // lives.
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  result.tagVersion = int(tag->header()->majorVersion());
  const TagLib::PropertyMap map = tag->properties();
  SourceTags& t = result.tags;
  t.title = Field(map, "TITLE");
  t.artist = Field(map, "ARTIST");
  t.album = Field(map, "ALBUM");
  t.albumArtist = Field(map, "ALBUMARTIST");
  t.track = Field(map, "TRACKNUMBER");
  t.disc = Field(map, "DISCNUMBER");
  t.date = Field(map, "DATE");
  t.genre = Field(map, "GENRE");
  t.composer = Field(map, "COMPOSER");
  t.comment = Field(map, "COMMENT");
  // Opened a second time for the untouched bytes. tagSize leaves out the header, hence the 10
  // added to the length read.
  QFile raw(path);
  if (raw.open(QIODevice::ReadOnly))
    result.storedFrames = StoredId3v23Frames(raw.read(10 + qint64(tag->header()->tagSize())), &result.textIsUtf16);
  for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
    if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
      t.pictures.push_back({int(apic->type()), FromTagLib(apic->mimeType()), FromTagLib(apic->description()),
                            QByteArray(apic->picture().data(), qsizetype(apic->picture().size()))});
  }
  return result;
}

// TagLib lists a TXXX frame's description as field 0 and its value as field 1. A description
// without a value maps to an empty string, further values are dropped, and a repeated description
// keeps the last frame's value.
std::map<QString, QString> UserTexts(const QString& mp3) {
  TagLib::MPEG::File file(QFile::encodeName(mp3).constData(), false);
  std::map<QString, QString> texts;
  if (!file.isValid() || !file.hasID3v2Tag()) return texts;
  for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX"))
    if (const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
      texts[FromTagLib(text->description())] = text->fieldList().size() > 1 ? FromTagLib(text->fieldList()[1]) : QString();
  return texts;
}

}  // namespace velmo::test
