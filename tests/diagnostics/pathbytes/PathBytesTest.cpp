// Paths of any bytes: each maps to a QString and back to exactly its bytes, and is shown as valid
// text with its other bytes as \xNN.
#include "velmo/diagnostics/PathBytes.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct NameCase {
  const char* name;
  QByteArray bytes;
  QString path;   // what the program holds
  QString shown;  // what the user reads
  friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

QString Escaped(QString text, std::initializer_list<std::pair<qsizetype, unsigned char>> bytes) {
  // text with each of bytes' escapes put in at its position, from the back so positions hold
  for (auto it = std::rbegin(bytes); it != std::rend(bytes); ++it) text.insert(it->first, QChar(char16_t(0xDC00 + it->second)));
  return text;
}

class PathBytesCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathBytesCases, MapToAPathAndBackToTheSameBytes) {
  const NameCase& c = GetParam();
  EXPECT_EQ(PathFromBytes(c.bytes), c.path);
  EXPECT_EQ(PathBytes(c.path), c.bytes);
  EXPECT_EQ(ShownText(c.path), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathBytesCases,
    ::testing::Values(
        NameCase{"ascii", "plain/one.wav", "plain/one.wav", "plain/one.wav"},
        NameCase{"two_byte", "caf\xc3\xa9.wav", QStringLiteral("café.wav"), QStringLiteral("café.wav")},
        NameCase{"three_byte", "\xe6\x97\xa5.flac", QStringLiteral("日.flac"), QStringLiteral("日.flac")},
        NameCase{"four_byte", "\xf0\x9f\x8e\xb5", QStringLiteral("\U0001F3B5"), QStringLiteral("\U0001F3B5")},
        NameCase{"latin1", "caf\xe9.wav", Escaped("caf.wav", {{3, 0xe9}}), "caf\\xE9.wav"},
        NameCase{"lone_continuation", "a\x80z", Escaped("az", {{1, 0x80}}), "a\\x80z"},
        NameCase{"top_byte", "\xff", Escaped("", {{0, 0xff}}), "\\xFF"},
        NameCase{"overlong_slash", "\xc0\xaf", Escaped("", {{0, 0xc0}, {0, 0xaf}}), "\\xC0\\xAF"},
        NameCase{"overlong_three", "\xe0\x80\x80", Escaped("", {{0, 0xe0}, {0, 0x80}, {0, 0x80}}), "\\xE0\\x80\\x80"},
        NameCase{"encoded_surrogate", "\xed\xb3\xa9", Escaped("", {{0, 0xed}, {0, 0xb3}, {0, 0xa9}}),
                 "\\xED\\xB3\\xA9"},
        NameCase{"above_unicode", "\xf4\x90\x80\x80", Escaped("", {{0, 0xf4}, {0, 0x90}, {0, 0x80}, {0, 0x80}}),
                 "\\xF4\\x90\\x80\\x80"},
        NameCase{"cut_sequence", "\xe6\x97.wav", Escaped(".wav", {{0, 0xe6}, {0, 0x97}}), "\\xE6\\x97.wav"},
        NameCase{"valid_after_invalid", "\xe9\xc3\xa9", Escaped(QStringLiteral("é"), {{0, 0xe9}}),
                 QStringLiteral("\\xE9é")},
        NameCase{"line_feed", "x\ny.wav", "x\ny.wav", "x\\x0Ay.wav"},
        NameCase{"tab_and_delete", "a\tb\x7f", "a\tb\x7f", "a\\x09b\\x7F"},
        NameCase{"escape_character", "\x1b[31m", "\x1b[31m", "\\x1B[31m"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte but NUL, alone and after each kind of lead byte, comes back as it went.
TEST(PathBytes, EveryByteStringOfOneOrTwoBytesComesBackExactly) {
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      QByteArray bytes(1, char(a));
      if (b > 0) bytes += char(b);
      ASSERT_EQ(PathBytes(PathFromBytes(bytes)), bytes) << a << " " << b;
    }
  }
}

// Text that came from no bytes (a lone surrogate outside the escapes) maps to bytes the same way each
// time, and those bytes then map back to themselves.
TEST(PathBytes, ALoneSurrogateOfNoByteMapsToBytesDeterministically) {
  for (const char16_t unit : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDC7F), char16_t(0xDFFF)}) {
    const QString path = QStringLiteral("a") + QChar(unit) + QStringLiteral("b");
    const QByteArray bytes = PathBytes(path);
    EXPECT_EQ(bytes.size(), 5) << int(unit);
    EXPECT_EQ(PathBytes(path), bytes);
    EXPECT_EQ(PathBytes(PathFromBytes(bytes)), bytes);
  }
}

}  // namespace
}  // namespace velmo
