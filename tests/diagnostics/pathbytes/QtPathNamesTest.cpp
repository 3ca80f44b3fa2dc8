// A path as Qt's file classes give it (each name's bytes read as UTF-8, U+FFFD for the others) maps
// back to the path of the exact bytes on disk, or fails naming it when its names fit none or several.
#include "velmo/diagnostics/QtPathNames.h"
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/PathBytes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

// What Qt makes of a path's bytes.
QString QtRead(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

struct QtPathCase {
  const char* name;
  QByteArray below;                 // the path Qt hands in, below the fixture, as bytes on disk
  std::optional<QByteArray> found;  // the bytes it names; empty: it fails
  friend void PrintTo(const QtPathCase& c, std::ostream* out) { *out << c.name; }
};

class QtPathNamesCases : public ::testing::TestWithParam<QtPathCase> {
 protected:
  // Folders "caf\xE9" (Latin-1) with the file "\xFF\xFEtrack.wav" inside, "\xE8t\xE9" with the
  // folder "sub\x80" holding "\xC0deep.flac", the look-alikes "x\xE9" and "x\xE8", "ok-日" with
  // "ok.wav", and "real\xEF\xBF\xBD" whose name holds U+FFFD in valid UTF-8.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    base_ = PathBytes(root_.path());  // the fixture's own folder is plain ASCII
    for (const char* folder : {"/caf\xe9", "/\xe8t\xe9", "/\xe8t\xe9/sub\x80", "/x\xe9", "/x\xe8",
                               "/ok-\xe6\x97\xa5", "/real\xef\xbf\xbd"})
      ASSERT_EQ(::mkdir((base_ + folder).constData(), 0755), 0) << folder;
    for (const char* file : {"/caf\xe9/\xff\xfetrack.wav", "/\xe8t\xe9/sub\x80/\xc0" "deep.flac", "/ok-\xe6\x97\xa5/ok.wav"}) {
      const int fd = ::open((base_ + file).constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
      ASSERT_GE(fd, 0) << file;
      ::close(fd);
    }
  }

  void TearDown() override { test::RemoveContentsOf(root_.path()); }

  QTemporaryDir root_;
  QByteArray base_;
};

TEST_P(QtPathNamesCases, GiveTheExactNamesOrFail) {
  const QtPathCase& c = GetParam();
  const QString qtPath = QtRead(base_ + c.below);
  const Result<QString> exact = PathOfQtName(qtPath, QtPathTexts{});
  if (c.found) {
    ASSERT_TRUE(exact.ok()) << exact.reason().toStdString();
    EXPECT_EQ(PathBytes(*exact), base_ + *c.found);
    EXPECT_EQ(*exact, PathFromBytes(base_ + *c.found));
  } else {
    ASSERT_FALSE(exact.ok());
    EXPECT_TRUE(exact.reason().contains(ShownText(qtPath))) << exact.reason().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QtPathNamesCases,
    ::testing::Values(QtPathCase{"folder_not_utf8", "/caf\xe9", "/caf\xe9"},
                      QtPathCase{"file_inside_with_other_bytes", "/caf\xe9/\xff\xfetrack.wav",
                                 "/caf\xe9/\xff\xfetrack.wav"},
                      QtPathCase{"nested_components", "/\xe8t\xe9/sub\x80/\xc0" "deep.flac",
                                 "/\xe8t\xe9/sub\x80/\xc0" "deep.flac"},
                      QtPathCase{"valid_utf8_untouched", "/ok-\xe6\x97\xa5/ok.wav", "/ok-\xe6\x97\xa5/ok.wav"},
                      QtPathCase{"replacement_char_in_a_real_utf8_name", "/real\xef\xbf\xbd", "/real\xef\xbf\xbd"},
                      QtPathCase{"two_names_read_alike", "/x\xe9", std::nullopt},
                      QtPathCase{"nothing_reads_so", "/caf\xe9/gone\xe9.wav", std::nullopt},
                      QtPathCase{"under_a_missing_folder", "/none\xe9/a\xe9", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A path without U+FFFD is no name Qt misread: it comes back as it is, even when nothing is there.
TEST(QtPathNames, APathWithoutReplacementsIsUntouched) {
  for (const QString& path : {QStringLiteral("/no/such/place"), QStringLiteral("relative/日.wav"),
                              PathFromBytes("/tmp/caf\xe9")}) {
    const Result<QString> exact = PathOfQtName(path, QtPathTexts{});
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(PathBytes(*exact), PathBytes(path));
  }
}

// Look-alikes are each named in the failure, as the user reads them, in the language's own words.
TEST(QtPathNames, AnAmbiguousNameListsItsCandidatesInTheGivenText) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QByteArray base = PathBytes(root.path());
  for (const char* folder : {"/a\xe9", "/a\xe8"}) ASSERT_EQ(::mkdir((base + folder).constData(), 0755), 0);
  const QtPathTexts texts{QStringLiteral("introuvable : %1"), QStringLiteral("%1 ? %2")};
  const QString qtPath = QtRead(base + "/a\xe9");
  const Result<QString> exact = PathOfQtName(qtPath, texts);
  ASSERT_FALSE(exact.ok());
  EXPECT_EQ(exact.reason(), QStringLiteral("%1 ? %2").arg(qtPath, ShownText(PathFromBytes("a\xe8")) + QStringLiteral(", ") +
                                                                      ShownText(PathFromBytes("a\xe9"))));
  EXPECT_EQ(PathOfQtName(QtRead(base + "/b\xe9"), texts).reason(), QStringLiteral("introuvable : ") + QtRead(base + "/b\xe9"));
  test::RemoveContentsOf(root.path());
}

}  // namespace
}  // namespace velmo
