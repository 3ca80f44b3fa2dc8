// The settings key made at start-up for a user who never ran the install step: created with the
// installation folder when missing, an existing key and a broken hive left alone.

#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/ProgramLocation.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

TEST(EnsureSettingsKey, CreatesTheMissingKeyWithTheInstallationFolderAsTheInstallStepWould) {
  ScopedRegistry hive;
  ASSERT_FALSE(QFile::exists(hive.path()));
  EXPECT_TRUE(EnsureSettingsKey("/opt/velmo/share/velmo"));
  EXPECT_EQ(ReadInstallFolder(), "/opt/velmo/share/velmo");
  // The same key as velmo-reg's: the installed tool reads it back.
  QByteArray out;
  ASSERT_EQ(RunProgram(BinDir() + "/velmo-reg",
                       {"query", "HKLM\\Software\\Corvina\\MP3 Encoder", "/ve"}, &out),
            0);
  EXPECT_TRUE(out.contains("(Default)    REG_SZ    /opt/velmo/share/velmo")) << out.toStdString();
}

TEST(EnsureSettingsKey, LeavesAnExistingKeyAsItIs) {
  ScopedRegistry hive;
  hive.createSettingsKey("/usr/local/share/velmo");
  const QByteArray before = hive.contents();
  EXPECT_FALSE(EnsureSettingsKey("/usr/share/velmo"));
  EXPECT_EQ(hive.contents(), before);
  // Even a key without a default value is the user's (or the installer's) choice.
  ScopedRegistry other;
  other.createSettingsKey();
  const QByteArray withoutDefault = other.contents();
  EXPECT_FALSE(EnsureSettingsKey("/usr/share/velmo"));
  EXPECT_EQ(other.contents(), withoutDefault);
}

TEST(EnsureSettingsKey, OutsideAnInstalledTreeCreatesNothing) {
  ScopedRegistry hive;
  EXPECT_FALSE(EnsureSettingsKey(QString()));
  EXPECT_FALSE(QFile::exists(hive.path()));
  // The test runs from the build tree, which has no share/velmo beside its bin folder.
  ASSERT_TRUE(InstalledDataFolder().isEmpty());
  EXPECT_FALSE(EnsureSettingsKey());
  EXPECT_FALSE(QFile::exists(hive.path()));
}

TEST(EnsureSettingsKey, AHiveThatIsNotJsonIsNeverReplaced) {
  ScopedRegistry hive;
  {
    QFile file(hive.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
  }
  EXPECT_FALSE(EnsureSettingsKey("/usr/share/velmo"));
  EXPECT_EQ(hive.contents(), "{ not json");
}

}  // namespace
}  // namespace velmo::test
