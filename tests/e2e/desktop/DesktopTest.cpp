// The installed program as the desktop meets it: `cmake --install` into a prefix with a blank in
// its name, the desktop entry and AppStream file checked by the desktop's own validators, and the
// icon the window shows under a real X server.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// One install for the suite: installing is the slow part, and no case changes what it installed.
class InstalledDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new QTemporaryDir;
    prefix_ = root_->filePath("opt/my velmo");
    QByteArray output;
    installResult_ = RunProgram(VELMO_CMAKE, {"--install", VELMO_BUILD_TREE, "--prefix", prefix_}, &output);
    installOutput_ = new QByteArray(output);
  }
  static void TearDownTestSuite() {
    delete root_;
    delete installOutput_;
  }
  void SetUp() override { ASSERT_EQ(installResult_, 0) << installOutput_->constData(); }

  static QString Installed(const QString& relative) { return prefix_ + '/' + relative; }

  static inline QTemporaryDir* root_ = nullptr;
  static inline QString prefix_;
  static inline int installResult_ = -1;
  static inline QByteArray* installOutput_ = nullptr;
};

TEST_F(InstalledDesktop, TheEntryStartsTheInstalledProgramWithTheFilesItIsGiven) {
  const QString entry = Installed("share/applications/velmo.desktop");
  const QList<QByteArray> lines = ReadAll(entry).split('\n');
  ASSERT_FALSE(lines.isEmpty()) << entry.toStdString();
  EXPECT_TRUE(lines.contains("Exec=\"" + Installed("bin/velmo").toUtf8() + "\" %F"));
  EXPECT_TRUE(lines.contains("MimeType=audio/x-wav;audio/wav;audio/flac;audio/x-aiff;audio/ogg;audio/x-ms-wma;"));
  EXPECT_TRUE(lines.contains("Icon=velmo"));
  EXPECT_TRUE(QFileInfo(Installed("bin/velmo")).isExecutable());
  EXPECT_EQ(ReadAll(Installed("share/icons/hicolor/scalable/apps/velmo.svg")),
            ReadAll(VELMO_SOURCE_TREE "/data/velmo.svg"));

  if (!HaveTool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  QByteArray output;
  EXPECT_EQ(RunProgram("desktop-file-validate", {entry}, &output), 0) << output.constData();
  EXPECT_TRUE(output.trimmed().isEmpty()) << output.constData();
}

TEST_F(InstalledDesktop, TheAppStreamFileValidates) {
  const QString metainfo = Installed("share/metainfo/org.corvina.Velmo.metainfo.xml");
  ASSERT_TRUE(QFileInfo::exists(metainfo));
  if (!HaveTool("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
  QByteArray output;
  EXPECT_EQ(RunProgram("appstreamcli", {"validate", "--no-net", metainfo}, &output), 0) << output.constData();
}

// Under Xvfb the window manager's view of the window: its _NET_WM_ICON holds the icon's pixels.
TEST(WindowUnderXvfb, TheWindowCarriesTheShippedIcon) {
  for (const char* tool : {"xvfb-run", "xprop", "xwininfo"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The program runs on the X server, not offscreen, with a hive of its own; the script looks for
  // its main window by title and prints the window's icon property once the window is mapped.
  const QString script = QStringLiteral(R"(
    export VELMO_REGISTRY="$1/registry.json"
    unset QT_QPA_PLATFORM
    "$2" & velmo=$!
    for attempt in $(seq 200); do
      window=$(xwininfo -root -tree | grep '"CV MP3 Encoder v' | awk '{print $1}' | head -n 1)
      if [ -n "$window" ] && xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; then
        xprop -id "$window" _NET_WM_ICON | head -n 2
        kill $velmo; wait $velmo
        exit 0
      fi
      sleep 0.1
    done
    kill $velmo; wait $velmo
    exit 1)");
  QByteArray output;
  const int result = RunProgram("xvfb-run", {"-a", "bash", "-c", script, "velmo-icon", dir.path(),
                                             BinDir() + "/velmo"},
                                &output, 60000);
  EXPECT_EQ(result, 0) << output.constData();
  EXPECT_TRUE(output.contains("_NET_WM_ICON(CARDINAL)")) << output.constData();
}

}  // namespace
}  // namespace velmo::test
