/*
 * Runs the velmo-reg program as a user would and checks its exit codes, its printed text and what
 * it leaves in the hive. Each test starts with a ScopedRegistry, changes the hive through "add" or
 * "delete", and then reads it with a fresh read-only Key or with "query". In this way the
 * program's writing is checked against the registry code and not only against its own output.
 * Success is exit code 0, and the failures whose exact code is checked give 1.
 */
#include "platform/registry/Registry.h"
#include "tests/platform/registry/HiveFiles.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using registry::Access;
using registry::Key;
using registry::ValueType;

// Read-only access is enough for checking and keeps the checks from changing what the program
// wrote.
Key OpenSettings() {
  std::optional<Key> key = Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly);
  if (!key) throw std::runtime_error("settings key does not open");
  return *key;
}

// Returns the printed text; the exit code goes to rc only when the caller asks for it.
QString Query(const QStringList& extra, int* rc = nullptr) {
  QByteArray out;
  const int code = VelmoReg(QStringList{"query", kSettingsKeyFull} + extra, &out);
  if (rc) *rc = code;
  return QString::fromUtf8(out);
}

TEST(VelmoReg, AddWithoutValueCreatesOnlyTheKey) {
  ScopedRegistry hive;
  // There is no hive yet, so the query has to fail. The same query succeeds at the end of the
  // test, once the key exists without any value.
  EXPECT_NE(VelmoReg({"query", kSettingsKeyFull}), 0);
  QByteArray out;
  EXPECT_EQ(VelmoReg({"add", "HKLM\\Software\\Corvina\\MP3 Encoder", "/f"}, &out), 0) << out.toStdString();
  Key key = OpenSettings();
  EXPECT_TRUE(key.valueNames().isEmpty());
  EXPECT_EQ(VelmoReg({"query", kSettingsKeyFull}), 0);
}

TEST(VelmoReg, AddedValuesReadBackWithTheirTypes) {
  ScopedRegistry hive;
  struct Case {
    QStringList args;
    QString name;
    ValueType type;
    // Holds a number or a text; the case's type decides which of the two is compared below.
    QVariant data;
  };
  // The cases also pin down defaults and number formats. Type names ignore case, 0x marks
  // hexadecimal, and "010" is ten, not octal eight. Without /t the type is REG_SZ, and without /d
  // the data is 0 for a REG_DWORD and empty for text.
  const Case cases[] = {
      {{"/ve", "/t", "REG_SZ", "/d", "/opt/velmo/share/velmo"}, "", ValueType::Sz, "/opt/velmo/share/velmo"},
      {{"/v", "Bitrate", "/t", "REG_DWORD", "/d", "11"}, "Bitrate", ValueType::Dword, 11u},
      {{"/v", "Hex", "/t", "reg_dword", "/d", "0xFFFFFFFF"}, "Hex", ValueType::Dword, 4294967295u},
      {{"/v", "Leading", "/t", "REG_DWORD", "/d", "010"}, "Leading", ValueType::Dword, 10u},
      {{"/v", "NoData", "/t", "REG_DWORD"}, "NoData", ValueType::Dword, 0u},
      {{"/v", "Dir", "/d", "/home/a user/Müsik"}, "Dir", ValueType::Sz, "/home/a user/Müsik"},
      {{"/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "$HOME/x"}, "Path", ValueType::ExpandSz, "$HOME/x"},
      {{"/v", "Empty"}, "Empty", ValueType::Sz, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QByteArray out;
    ASSERT_EQ(VelmoReg(QStringList{"add", kSettingsKeyFull} + c.args + QStringList{"/f"}, &out), 0)
        << out.toStdString();
    // Opened anew for each case, while the hive is shared by all of them, so values pile up in one
    // key as the loop goes on.
    Key key = OpenSettings();
    EXPECT_EQ(key.valueType(c.name), c.type);
    if (c.type == ValueType::Dword)
      EXPECT_EQ(key.readInteger(c.name), c.data.toUInt());
    else
      EXPECT_EQ(key.readString(c.name), c.data.toString());
  }
}

TEST(VelmoReg, QueryPrintsValuesLikeRegExe) {
  ScopedRegistry hive;
  hive.createSettingsKey("/opt/velmo/share/velmo");
  ASSERT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "11", "/f"}), 0);
  int rc = -1;
  // The output is compared to the last space: a blank line before and after, four spaces between
  // columns, the default value shown as "(Default)" and numbers in hexadecimal, so 11 prints as
  // 0xb.
  EXPECT_EQ(Query({}, &rc),
            "\nHKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder\n"
            "    (Default)    REG_SZ    /opt/velmo/share/velmo\n"
            "    Bitrate    REG_DWORD    0xb\n\n");
  EXPECT_EQ(rc, 0);
  // A query for one value ignores case and prints the stored spelling, not the one that was asked
  // for.
  EXPECT_EQ(Query({"/v", "BITRATE"}, &rc),
            "\nHKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder\n    Bitrate    REG_DWORD    0xb\n\n");
  EXPECT_EQ(Query({"/ve"}, &rc),
            "\nHKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder\n"
            "    (Default)    REG_SZ    /opt/velmo/share/velmo\n\n");
  Query({"/v", "Missing"}, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(VelmoReg({"query", "HKLM\\Software\\Missing"}), 1);
}

TEST(VelmoReg, ExistingValueIsReplacedOnlyWithForce) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  // No /f is needed here, as there is nothing to replace yet. The same command with other data
  // then fails and leaves 11 in place.
  ASSERT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "11"}), 0);
  EXPECT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "3"}), 1);
  EXPECT_EQ(OpenSettings().readInteger("Bitrate"), 11u);
  // With /f the old type goes as well: no /t is given, so the number becomes a REG_SZ text.
  EXPECT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "Bitrate", "/d", "text", "/f"}), 0);
  EXPECT_EQ(OpenSettings().valueType("Bitrate"), ValueType::Sz);
}

TEST(VelmoReg, DeleteRemovesOneValue) {
  ScopedRegistry hive;
  hive.createSettingsKey("/usr/share/velmo");
  ASSERT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "Dir", "/d", "/x", "/f"}), 0);
  // "dir" removes the value stored as "Dir", and the default value must survive.
  EXPECT_EQ(VelmoReg({"delete", kSettingsKeyFull, "/v", "dir", "/f"}), 0);
  EXPECT_FALSE(OpenSettings().valueExists("Dir"));
  EXPECT_EQ(OpenSettings().readDefault(), "/usr/share/velmo");
  // Deleting what is not there counts as a failure, for a missing value here and for a missing key
  // at the end of the test.
  EXPECT_EQ(VelmoReg({"delete", kSettingsKeyFull, "/v", "Dir", "/f"}), 1);
  EXPECT_EQ(VelmoReg({"delete", kSettingsKeyFull, "/ve"}), 0);
  EXPECT_FALSE(OpenSettings().valueExists(""));
  EXPECT_EQ(VelmoReg({"delete", "HKLM\\Software\\Missing", "/v", "Dir"}), 1);
}

TEST(VelmoReg, RejectsMalformedCommandsWithoutTouchingTheHive) {
  ScopedRegistry hive;
  hive.createSettingsKey("/usr/share/velmo");
  const QByteArray before = hive.contents();
  // Besides unknown commands, options and roots, these cover numbers just outside 0 to 4294967295,
  // an unsupported type, data without a value name, /v without its name, and /v together with /ve.
  // A delete that names no value is refused too, so it cannot remove the whole key by accident.
  const QStringList commands[] = {
      {},
      {"add"},
      {"frobnicate", kSettingsKeyFull},
      {"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "abc", "/f"},
      {"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "-1", "/f"},
      {"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
      {"add", kSettingsKeyFull, "/v", "Blob", "/t", "REG_BINARY", "/d", "00", "/f"},
      {"add", kSettingsKeyFull, "/t", "REG_SZ", "/d", "no value name", "/f"},
      {"add", kSettingsKeyFull, "/v"},
      {"add", kSettingsKeyFull, "/v", "A", "/ve", "/f"},
      {"add", kSettingsKeyFull, "/x"},
      {"add", "HKEY_NOWHERE\\Software\\Corvina", "/f"},
      {"delete", kSettingsKeyFull, "/f"},
  };
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(' ').toStdString());
    EXPECT_EQ(VelmoReg(command), 1);
  }
  // Checked once after all commands: a write by any one of them would show in the bytes.
  EXPECT_EQ(hive.contents(), before);
}

}  // namespace
}  // namespace velmo::test
