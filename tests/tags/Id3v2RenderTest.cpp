// The ID3v2.3 tag rendered from a source's tags, parsed back by TagLib.
#include "tests/tags/TagFixtures.h"
#include "velmo/tags/Id3v2Render.h"
#include "velmo/tags/TagText.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

namespace velmo::test {
namespace {

// The frames of a rendered tag: id and text (pictures: their type).
std::vector<std::pair<std::string, QString>> Frames(const QByteArray& rendered, int* version = nullptr) {
  // The stream is declared before the file that reads from it, so it is destroyed after it. The
  // last argument of MPEG::File turns off reading the audio properties: a rendered tag has no
  // audio behind it.
  TagLib::ByteVectorStream stream(TagLib::ByteVector(rendered.constData(), unsigned(rendered.size())));
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  std::vector<std::pair<std::string, QString>> frames;
  // Without a tag the list is empty and *version keeps the caller's value.
  if (!file.hasID3v2Tag()) return frames;
  if (version) *version = int(file.ID3v2Tag()->header()->majorVersion());
  for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
    // A picture is reduced to its type number, so an APIC frame of many megabytes compares as a
    // short text such as "3".
    const QString text = picture ? QString::number(picture->type())
                         : comment ? FromTagLib(comment->text())
                                   : FromTagLib(frame->toString());
    // A frame ID is a byte vector with no terminating zero to rely on, so its length is passed
    // along.
    frames.push_back({std::string(frame->frameID().data(), frame->frameID().size()), text});
  }
  return frames;
}

// The data is filler, not a real PNG: the tests that use it look only at the type, the order and
// the size.
TagPicture Picture(int type, qsizetype size) {
  return {type, QStringLiteral("image/png"), {}, QByteArray(size, 'p')};
}

TEST(Id3v2Render, EveryFieldInItsFrameAsID3v23WithUtf16Text) {
  int version = 0;
  const QByteArray rendered = RenderId3v2Tag(FixtureValues());
  bool utf16 = false;
  // The stored IDs are checked apart from TagLib's view below, because TagLib turns the year frame
  // into TDRC and would hide which frame was written.
  EXPECT_EQ(StoredId3v23Frames(rendered, &utf16),
            QStringList({"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TYER", "TCOM", "COMM", "TCON"}));
  EXPECT_TRUE(utf16);
  // TagLib writes the genre last and reads the year back as TDRC.
  const auto frames = Frames(rendered, &version);
  EXPECT_EQ(version, 3);
  const SourceTags v = FixtureValues();
  const std::vector<std::pair<std::string, QString>> expected = {
      {"TIT2", v.title}, {"TPE1", v.artist}, {"TALB", v.album}, {"TPE2", v.albumArtist},
      {"TRCK", v.track}, {"TPOS", v.disc},   {"TDRC", v.date},  {"TCOM", v.composer},
      {"COMM", v.comment}, {"TCON", v.genre}};
  EXPECT_EQ(frames, expected);
}

// ID3v2.3 keeps a year in TYER and its day in TDAT (DDMM); TagLib reads the two back as one date.
TEST(Id3v2Render, AFullDateGivesItsYearAndItsDay) {
  struct Case {
    const char* date;
    QStringList stored;
    QString readBack;  // TagLib's TDRC; empty: no date frame
  };
  // Only a real calendar day yields TDAT. A "T" or a space may follow the day, but "2019-06-301"
  // has a further digit there and keeps just its year, although its first ten characters form a
  // valid date.
  const Case cases[] = {
      {"2019-06-30", {"TIT2", "TYER", "TDAT"}, "2019-06-30"},
      {"2019-06-30T20:15:00", {"TIT2", "TYER", "TDAT"}, "2019-06-30"},
      {"1999-01-02 10:00", {"TIT2", "TYER", "TDAT"}, "1999-01-02"},
      {"2019-06", {"TIT2", "TYER"}, "2019"},
      {"2019", {"TIT2", "TYER"}, "2019"},
      {"2019-02-30", {"TIT2", "TYER"}, "2019"},  // no such day
      {"2019-06-301", {"TIT2", "TYER"}, "2019"},
      {"summer", {"TIT2"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    SourceTags tags;
    // The title keeps the tag from being empty, so "summer" still renders a tag and shows that
    // only the date is dropped.
    tags.title = "t";
    tags.date = c.date;
    const QByteArray rendered = RenderId3v2Tag(tags);
    EXPECT_EQ(StoredId3v23Frames(rendered), c.stored);
    // Stays null when there is no TDRC frame; Qt compares a null string equal to the "" of the
    // "summer" case.
    QString readBack;
    for (const auto& [id, text] : Frames(rendered))
      if (id == "TDRC") readBack = text;
    EXPECT_EQ(readBack, c.readBack);
  }
}

// The given types are 4, 8, 3, 0. The front cover (3) moves to the front, 8 is one byte over the
// limit and goes to leftOut, and 4 and 0 keep their order: 3, 4, 0. Type 0 has exactly the limit,
// which still fits.
TEST(Id3v2Render, TheFrontCoverComesFirstAndAPictureOver16MBIsLeftOut) {
  SourceTags tags;
  tags.pictures = {Picture(4, 10), Picture(8, kMaxTagPictureBytes + 1), Picture(kFrontCoverPicture, 20),
                   Picture(0, kMaxTagPictureBytes)};
  QList<TagPicture> leftOut;
  const QByteArray rendered = RenderId3v2Tag(tags, &leftOut);
  EXPECT_EQ(Frames(rendered),
            (std::vector<std::pair<std::string, QString>>{{"APIC", "3"}, {"APIC", "4"}, {"APIC", "0"}}));
  ASSERT_EQ(leftOut.size(), 1);
  EXPECT_EQ(leftOut[0].type, 8);
}

TEST(Id3v2Render, NothingToWriteGivesNoTag) {
  EXPECT_TRUE(RenderId3v2Tag({}).isEmpty());
  SourceTags onlyLarge;
  // Neither picture is written, but only the large one is reported: one without data is dropped
  // silently, so leftOut holds one entry, not two.
  onlyLarge.pictures = {Picture(kFrontCoverPicture, kMaxTagPictureBytes + 1), Picture(4, 0)};
  QList<TagPicture> leftOut;
  EXPECT_TRUE(RenderId3v2Tag(onlyLarge, &leftOut).isEmpty());
  EXPECT_EQ(leftOut.size(), 1);
}

}  // namespace
}  // namespace velmo::test
