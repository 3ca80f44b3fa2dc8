/*
 * Exercises a registry kept as a JSON hive file, where each key's full path names an object of
 * typed values. Cases put a hive in place, open or create keys through Key, and then compare what
 * a Key reads back with the raw file; some also run velmo-reg, so that a second process works on
 * the same hive. The VELMO_REGISTRY variable chooses the file and belongs to the whole process, so
 * cases that set it by hand unset it at their end. Failed opens and creates are told by their
 * results, while refused reads and writes throw RegistryError.
 */
#include "platform/registry/Registry.h"
#include "tests/platform/registry/HiveFiles.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>
#include <memory>
#include <thread>

namespace velmo::test {
namespace {

using registry::Access;
using registry::HKEY_LOCAL_MACHINE;
using registry::Key;
using registry::Outcome;
using registry::RegistryError;
using registry::ValueType;

// Throws instead of handing back an empty optional, so a case whose setup failed ends here with a
// message. Full access is the default; a case that must not write asks for ReadOnly.
Key OpenSettings(Access access = Access::Full) {
  std::optional<Key> key = Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, access);
  if (!key) throw std::runtime_error("settings key does not open");
  return *key;
}

// Parses the file anew on each call, past any Key, so it shows what is really stored. Text that is
// not a JSON object gives an empty object, which then fails the caller's expectations as missing
// entries.
QJsonObject HiveJson(const ScopedRegistry& hive) {
  return QJsonDocument::fromJson(hive.contents()).object();
}

TEST(Registry, OpeningNeverCreatesTheKeyOrTheHive) {
  ScopedRegistry hive;
  // Both access modes are tried, because opening for writing is the one that could be expected to
  // make the file.
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full));
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly));
  EXPECT_FALSE(QFileInfo::exists(hive.path()));

  // A hive holding another key is left exactly as it was.
  const QByteArray other = R"({"HKEY_LOCAL_MACHINE\\Software\\Other": {}})";
  WriteFile(hive.path(), other);
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full));
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, "Software\\Corvina", Access::Full));
  // The bytes are compared, not the parsed JSON, so even a rewrite with the same meaning but other
  // spacing would fail.
  EXPECT_EQ(hive.contents(), other);

  // Creating does add the key, and the key already there has to survive that rewrite. The new one
  // is stored flat, its whole path as a single JSON name, not as objects nested by path part.
  ASSERT_TRUE(Key::create(HKEY_LOCAL_MACHINE, kSettingsKey));
  EXPECT_TRUE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full));
  EXPECT_TRUE(HiveJson(hive).contains("HKEY_LOCAL_MACHINE\\Software\\Other"));
  EXPECT_TRUE(HiveJson(hive).value(kSettingsKeyFull).isObject());
}

TEST(Registry, CreateMakesTheHiveFolderAndKeepsAnExistingKey) {
  QTemporaryDir dir;
  // Neither "nested" nor "velmo" exists yet, so create has to make two folder levels before it can
  // write the hive.
  const QString path = dir.filePath("nested/velmo/registry.json");
  qputenv("VELMO_REGISTRY", QFile::encodeName(path));
  ASSERT_TRUE(Key::create("HKLM", kSettingsKey));
  Key key = *Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full);
  key.writeInteger("Bitrate", 11);
  // Backslashes around the path are dropped, so this names the key made above. Creating it again
  // must succeed and leave its values alone, as the 11 read next shows.
  ASSERT_TRUE(Key::create(HKEY_LOCAL_MACHINE, "\\" + kSettingsKey + "\\"));
  EXPECT_EQ(key.readInteger("Bitrate"), 11u);
  // A single name in the file shows that "HKLM" and the spelling with outer backslashes both came
  // down to the same full path.
  EXPECT_EQ(QJsonDocument::fromJson(ReadFile(path)).object().keys(), QStringList{kSettingsKeyFull});
  qunsetenv("VELMO_REGISTRY");
}

TEST(Registry, KeyAndValueNamesIgnoreCase) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  Key key = OpenSettings();
  key.writeInteger("Bitrate", 9);
  // The short root name and the changed case must lead to the same key, so both are evened out
  // before the lookup.
  std::optional<Key> other = Key::open("hklm", "SOFTWARE\\corvina\\mp3 encoder", Access::ReadOnly);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->readInteger("BITRATE"), 9u);
  EXPECT_TRUE(other->valueExists("bitrate"));

  // A rewrite under another spelling replaces the value instead of adding a second one.
  key.writeInteger("BitRate", 10);
  // The first spelling stays: writing 10 as "BitRate" changes the data but leaves the name
  // "Bitrate".
  EXPECT_EQ(key.valueNames(), QStringList{"Bitrate"});
  EXPECT_EQ(key.readInteger("bitrate"), 10u);
  EXPECT_TRUE(key.deleteValue("BITRATE"));
  EXPECT_FALSE(key.valueExists("Bitrate"));
  // Deleting a value that is not there returns false and does not throw, so callers can tell it
  // from a refused delete.
  EXPECT_FALSE(key.deleteValue("Bitrate"));
}

TEST(Registry, ValuesKeepTheirTypesInTheHive) {
  ScopedRegistry hive;
  hive.createSettingsKey("/usr/share/velmo");
  Key key = OpenSettings();
  // 4294967295 is 2^32 - 1, the largest DWORD. Passed through a signed 32-bit number it would turn
  // into -1, so this catches a wrong type anywhere on the way to the file and back.
  key.writeInteger("Bitrate", 4294967295u);
  key.writeBool("EnableVBR", true);
  key.writeString("Dir", "/home/user/Music");
  key.writeString("Expand", "$HOME/x", ValueType::ExpandSz);

  const QJsonObject values = HiveJson(hive).value(kSettingsKeyFull).toObject();
  // A missing name gives an empty object, whose "type" is an empty string, so the comparison fails
  // cleanly. The empty name is the key's default value.
  const auto entry = [&](const char* name) { return values.value(name).toObject(); };
  EXPECT_EQ(entry("").value("type").toString(), "REG_SZ");
  EXPECT_EQ(entry("").value("data").toString(), "/usr/share/velmo");
  EXPECT_EQ(entry("Bitrate").value("type").toString(), "REG_DWORD");
  EXPECT_EQ(entry("Bitrate").value("data").toInteger(), 4294967295LL);
  // Booleans have no type of their own: true is stored as a DWORD holding 1.
  EXPECT_EQ(entry("EnableVBR").value("type").toString(), "REG_DWORD");
  EXPECT_EQ(entry("EnableVBR").value("data").toInteger(), 1);
  EXPECT_EQ(entry("Dir").value("type").toString(), "REG_SZ");
  EXPECT_EQ(entry("Expand").value("type").toString(), "REG_EXPAND_SZ");

  Key reader = OpenSettings(Access::ReadOnly);
  EXPECT_EQ(reader.readInteger("Bitrate"), 4294967295u);
  EXPECT_EQ(reader.valueType("Bitrate"), ValueType::Dword);
  EXPECT_EQ(reader.valueType("Dir"), ValueType::Sz);
  EXPECT_EQ(reader.valueType("Expand"), ValueType::ExpandSz);
  EXPECT_EQ(reader.readString("Expand"), "$HOME/x");  // not expanded
  EXPECT_EQ(reader.readDefault(), "/usr/share/velmo");

  // A write replaces the value together with its type.
  key.writeString("Bitrate", "128");
  // The reader was opened before this write, so seeing the new type shows that a Key does not hold
  // on to the values it found at opening.
  EXPECT_EQ(reader.valueType("Bitrate"), ValueType::Sz);
}

TEST(Registry, RewritingAValueAsItIsLeavesTheHiveUnwritten) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  Key key = OpenSettings();
  key.writeInteger("Width", 793);
  key.writeString("Dir", "/home/user/Music");
  // Every write of the hive replaces its file, so the file's identity tells whether it was written.
  const auto fileId = [&] {
    struct stat status {};
    // 0 stands for a failed stat. The ASSERT_NE below rules it out, since two failures would
    // otherwise compare equal and look like an untouched file.
    return ::stat(QFile::encodeName(hive.path()).constData(), &status) == 0 ? status.st_ino : ino_t(0);
  };
  const ino_t before = fileId();
  ASSERT_NE(before, ino_t(0));
  // The name differs from the stored "Width" in case alone, which still counts as the same value,
  // so nothing is written.
  key.writeInteger("WIDTH", 793);
  key.writeString("Dir", "/home/user/Music");
  EXPECT_EQ(fileId(), before);

  // Another value, or the same digits as another type, is written.
  key.writeString("Width", "793");
  EXPECT_EQ(key.valueType("Width"), ValueType::Sz);
  // An inode number can be reused once its file is gone. The next write is therefore compared with
  // the file just before it, not with the one from the start.
  const ino_t retyped = fileId();
  EXPECT_NE(retyped, before);
  key.writeString("Dir", "/home/user");
  EXPECT_NE(fileId(), retyped);
  EXPECT_EQ(key.readString("Dir"), "/home/user");
}

TEST(Registry, ReadsOfAnotherTypeOrOfMissingValuesFail) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  Key key = OpenSettings();
  key.writeInteger("Number", 3);
  key.writeString("Text", "3");
  key.writeString("Expand", "3", ValueType::ExpandSz);

  // Reads do not convert: the text "3" is no integer, and the DWORD 3 is no string.
  EXPECT_THROW(key.readInteger("Text"), RegistryError);
  EXPECT_THROW(key.readBool("Text"), RegistryError);
  EXPECT_THROW(key.readInteger("Expand"), RegistryError);
  EXPECT_THROW(key.readString("Number"), RegistryError);
  EXPECT_THROW(key.readInteger("Missing"), RegistryError);
  EXPECT_THROW(key.readString("Missing"), RegistryError);
  EXPECT_EQ(key.readDefault(), QString());  // an absent default reads as empty
  // Absence alone reads as an empty default; a default of the wrong type still throws.
  key.writeInteger("", 7);
  EXPECT_THROW(key.readDefault(), RegistryError);

  EXPECT_EQ(key.readInteger("Number"), 3u);
  // 3 reads as true, so readBool does not insist on the 1 that writeBool stores.
  EXPECT_TRUE(key.readBool("Number"));
  EXPECT_EQ(key.readString("Text"), "3");
  EXPECT_EQ(key.readString("Expand"), "3");
}

TEST(Registry, EntriesThatAreNotProperValuesExistButCannotBeRead) {
  ScopedRegistry hive;
  // Each entry breaks one rule. DWORD data must be a whole JSON number from 0 to 4294967295, so
  // 4294967296 is one too many; REG_SZ data must be a JSON string; the type must be a known one;
  // and the entry itself must be an object.
  WriteFile(hive.path(), R"({"HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder": {
    "Negative": {"type": "REG_DWORD", "data": -1},
    "Fraction": {"type": "REG_DWORD", "data": 1.5},
    "TooBig": {"type": "REG_DWORD", "data": 4294967296},
    "Quoted": {"type": "REG_DWORD", "data": "11"},
    "NumberText": {"type": "REG_SZ", "data": 11},
    "Binary": {"type": "REG_BINARY", "data": "00ff"},
    "Bare": 5
  }})");
  Key key = OpenSettings(Access::ReadOnly);
  for (const char* name : {"Negative", "Fraction", "TooBig", "Quoted", "NumberText", "Binary", "Bare"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(key.valueExists(name));
    // Such an entry exists but has no type, so a caller that has checked valueExists must still be
    // ready for the read to throw.
    EXPECT_EQ(key.valueType(name), std::nullopt);
    EXPECT_THROW(key.readInteger(name), RegistryError);
    EXPECT_THROW(key.readString(name), RegistryError);
  }
}

TEST(Registry, KeyOpenedReadOnlyRefusesWrites) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  const QByteArray before = hive.contents();
  Key key = OpenSettings(Access::ReadOnly);
  EXPECT_EQ(key.access(), Access::ReadOnly);
  EXPECT_THROW(key.writeInteger("Bitrate", 1), RegistryError);
  EXPECT_THROW(key.writeString("Dir", "/"), RegistryError);
  // A refused delete throws, because false already means that the value was not there.
  EXPECT_THROW(key.deleteValue(""), RegistryError);
  EXPECT_EQ(hive.contents(), before);
}

TEST(Registry, ReadOnlyHiveOpensForReadingOnly) {
  // A read-only mount turns writes away even for root, whom permission bits would not stop.
  ReadOnlyMount mount;
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error().toStdString();
  const QByteArray contents =
      R"({"HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder": {"": {"type": "REG_SZ", "data": "/opt/velmo/share/velmo"}, "Bitrate": {"type": "REG_DWORD", "data": 11}}})";
  // The hive has to be added before the mount is made read-only.
  mount.add("registry.json", contents);
  ASSERT_TRUE(mount.makeReadOnly()) << mount.error().toStdString();
  qputenv("VELMO_REGISTRY", QFile::encodeName(mount.path("registry.json")));

  // Full access fails at opening, not at the first write, so a caller can fall back to ReadOnly as
  // the next line does.
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full));
  std::optional<Key> key = Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->readDefault(), "/opt/velmo/share/velmo");
  EXPECT_EQ(key->readInteger("Bitrate"), 11u);
  EXPECT_FALSE(Key::create(HKEY_LOCAL_MACHINE, "Software\\Other"));
  EXPECT_NE(VelmoReg({"add", kSettingsKeyFull, "/v", "Bitrate", "/t", "REG_DWORD", "/d", "3", "/f"}), 0);
  EXPECT_EQ(VelmoReg({"query", kSettingsKeyFull, "/v", "Bitrate"}), 0);
  EXPECT_EQ(ReadFile(mount.path("registry.json")), contents);
  qunsetenv("VELMO_REGISTRY");
}

TEST(Registry, HiveInAFolderThatCannotExistIsNeverCreated) {
  QTemporaryDir dir;
  // A plain file stands where the hive's folder would have to be, so making the folder fails for
  // any user.
  WriteFile(dir.filePath("plain"), "not a folder");
  qputenv("VELMO_REGISTRY", QFile::encodeName(dir.filePath("plain/registry.json")));
  const Outcome created = Key::create(HKEY_LOCAL_MACHINE, kSettingsKey);
  EXPECT_FALSE(created);
  EXPECT_FALSE(created.reason().isEmpty());
  EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly));
  EXPECT_NE(VelmoReg({"add", kSettingsKeyFull, "/f"}), 0);
  qunsetenv("VELMO_REGISTRY");
}

// A valid hive holding the settings key, with `inside` as the data of one more value.
QByteArray SettingsHiveWith(const QByteArray& inside) {
  // `inside` is pasted in as raw JSON, so callers bring their own quotes for a string. The four
  // backslashes become two in the file and one in the parsed name. The good default value beside
  // "Big" lets a case check that one bad value does not spoil the rest.
  return "{\"HKEY_LOCAL_MACHINE\\\\Software\\\\Corvina\\\\MP3 Encoder\": {\"\": {\"type\": \"REG_SZ\", "
         "\"data\": \"/usr\"}, \"Big\": {\"type\": \"REG_SZ\", \"data\": " + inside + "}}}";
}

TEST(Registry, CorruptHiveIsNeverOverwritten) {
  const int deep = 100000;
  // An existing empty file counts as corrupt, unlike a missing one, which create would make. In
  // the last entry the hive, the key and the value are three levels, and 62 arrays bring them to
  // 65, one more than is allowed.
  const struct {
    const char* name;
    QByteArray contents;
  } cases[] = {
      {"empty", ""},
      {"brace", "{"},
      {"garbage", "garbage"},
      {"array", "[1, 2, 3]"},
      {"cut short", "{\"HKEY_LOCAL_MACHINE\\\\Software\\\\Corvina\\\\MP3 Encoder\": {}"},
      {"UTF-16", "\xff\xfe{\x00}\x00"},
      // Well-formed, but beyond what a hive can be: refused before it is parsed.
      {"50 MB", SettingsHiveWith('"' + QByteArray(50 * 1024 * 1024, 'x') + '"')},
      {"over 1 MB", SettingsHiveWith('"' + QByteArray(1024 * 1024, 'x') + '"')},
      {"nested 100,000 deep", SettingsHiveWith(QByteArray(deep, '[') + QByteArray(deep, ']'))},
      {"nested 65 deep", SettingsHiveWith(QByteArray(62, '[') + QByteArray(62, ']'))},
  };
  for (const auto& c : cases) {
    const QByteArray& corrupt = c.contents;
    SCOPED_TRACE(c.name);
    ScopedRegistry hive;
    WriteFile(hive.path(), corrupt);
    EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::Full));
    EXPECT_FALSE(Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly));
    // Create has to refuse as well; starting a fresh hive here would wipe out whatever could still
    // be rescued from the damaged one.
    EXPECT_FALSE(Key::create(HKEY_LOCAL_MACHINE, kSettingsKey));
    EXPECT_NE(VelmoReg({"add", kSettingsKeyFull, "/ve", "/d", "/usr", "/f"}), 0);
    EXPECT_EQ(hive.contents(), corrupt);
  }
}

TEST(Registry, HiveNestedUpToTheLimitIsRead) {
  ScopedRegistry hive;
  // Levels: the hive, the key, the value, and 61 arrays as its data: 64 in all.
  WriteFile(hive.path(), SettingsHiveWith(QByteArray(61, '[') + QByteArray(61, ']')));
  const std::optional<Key> key = Key::open(HKEY_LOCAL_MACHINE, kSettingsKey, Access::ReadOnly);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->readDefault(), "/usr");
  // An array is no string, so "Big" has no type, yet the default value next to it was read without
  // trouble.
  EXPECT_EQ(key->valueType("Big"), std::nullopt);
}

// A hive's strings are folder names: one far longer is no value of ours, read or written.
TEST(Registry, StringValuesAreBounded) {
  ScopedRegistry hive;
  WriteFile(hive.path(), SettingsHiveWith('"' + QByteArray(32 * 1024 + 1, 'x') + '"'));
  // The string is one character over the limit of 32 * 1024 = 32768. That makes this value
  // unreadable but not the hive corrupt, so the key still opens for writing.
  Key key = OpenSettings();
  EXPECT_EQ(key.readDefault(), "/usr");
  EXPECT_THROW(key.readString("Big"), RegistryError);
  EXPECT_THROW(key.writeString("Big", QString(32 * 1024 + 1, u'x')), RegistryError);
  // Exactly 32768 characters are accepted, and the write replaces the entry that could not be
  // read.
  key.writeString("Big", QString(32 * 1024, u'x'));
  EXPECT_EQ(key.readString("Big").size(), 32 * 1024);
}

TEST(Registry, HiveThatTurnsCorruptAfterOpeningIsLeftAlone) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  Key key = OpenSettings();
  WriteFile(hive.path(), "{ half");
  // valueExists answers false on an unreadable hive instead of throwing. A write must throw, since
  // saving on top of a hive taken for empty would lose its other values.
  EXPECT_FALSE(key.valueExists("Bitrate"));
  EXPECT_THROW(key.writeInteger("Bitrate", 1), RegistryError);
  EXPECT_EQ(hive.contents(), "{ half");
}

TEST(Registry, WritesAreSeenByEveryLaterReaderAndLeaveNoStrayFiles) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  Key writer = OpenSettings();
  Key reader = OpenSettings(Access::ReadOnly);
  EXPECT_FALSE(reader.valueExists("WorkDir"));
  writer.writeString("WorkDir", "/music/");
  EXPECT_EQ(reader.readString("WorkDir"), "/music/");
  // Values written by another process appear too.
  ASSERT_EQ(VelmoReg({"add", kSettingsKeyFull, "/v", "MWidth", "/t", "REG_DWORD", "/d", "640", "/f"}), 0);
  EXPECT_EQ(reader.readInteger("MWidth"), 640u);
  // Hidden files are listed too, so a lock or temporary file with a leading dot would also be
  // found.
  EXPECT_EQ(QDir(QFileInfo(hive.path()).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"registry.json"});
}

TEST(Registry, ConcurrentWritersDoNotLoseEachOthersValues) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  // 12 processes write one value each and 4 threads write 15 each, 72 values under different
  // names. A write changes one value but replaces the whole file, so unless writers take turns
  // from reading to replacing, one would drop what another had just added.
  constexpr int kProcesses = 12;
  constexpr int kThreads = 4;
  constexpr int kWritesPerThread = 15;

  std::vector<std::unique_ptr<QProcess>> processes;
  for (int i = 0; i < kProcesses; ++i) {
    auto process = std::make_unique<QProcess>();
    // start does not wait for the process to end, so the tools overlap with each other and with
    // the threads below.
    process->start(BinDir() + "/velmo-reg", {"add", kSettingsKeyFull, "/v", QString("Process%1").arg(i),
                                              "/t", "REG_DWORD", "/d", QString::number(i), "/f"});
    processes.push_back(std::move(process));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. Each
    // thread opens a Key of its own, so they meet only at the hive.
    threads.emplace_back([t] {
      Key key = OpenSettings();
      for (int i = 0; i < kWritesPerThread; ++i) key.writeInteger(QString("Thread%1_%2").arg(t).arg(i), quint32(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (auto& process : processes) {
    ASSERT_TRUE(process->waitForFinished(60000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  }

  // Read once the threads are joined and the processes have ended; a value missing now was lost,
  // not late.
  Key key = OpenSettings(Access::ReadOnly);
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(key.readInteger(QString("Process%1").arg(i)), quint32(i));
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kWritesPerThread; ++i)
      EXPECT_EQ(key.readInteger(QString("Thread%1_%2").arg(t).arg(i)), quint32(i));
}

TEST(Registry, LockLeftByAWriterThatDiedDoesNotBlockTheNextOne) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  QProcess holder;
  holder.start(LOCK_HOLDER, {hive.path() + ".lock"});
  // The holder prints its line after it has the lock. Killing it earlier could leave no lock file
  // and prove nothing.
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  // kill ends the holder without running its destructors, so the lock file stays behind, as the
  // assertion below confirms.
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(hive.path() + ".lock"));

  Key key = OpenSettings();
  key.writeInteger("Bitrate", 12);
  EXPECT_EQ(key.readInteger("Bitrate"), 12u);
  // The writer took over the stale lock and removed it when done, so the next writer starts
  // without one.
  EXPECT_FALSE(QFileInfo::exists(hive.path() + ".lock"));
}

// Lock files as writers killed at different moments leave them.
struct LeftLock {
  const char* name;
  // A function rather than bytes, so the lock is made up when its case runs and not while the
  // suite is being registered.
  std::function<QByteArray()> contents;
};

// gtest finds this by its name and uses it to describe the parameter; otherwise it would print the
// object's raw bytes.
void PrintTo(const LeftLock& c, std::ostream* out) { *out << c.name; }

// A lock as QLockFile writes it, naming a process that has ended.
QByteArray LockOfADeadWriter() {
  QTemporaryDir dir;
  // A real QLockFile writes the model, so the lines after the first have the form that the Qt in
  // use expects.
  QLockFile model(dir.filePath("model.lock"));
  EXPECT_TRUE(model.lock());
  QFile written(dir.filePath("model.lock"));
  EXPECT_TRUE(written.open(QIODevice::ReadOnly));
  // Read before unlock, which removes the file.
  QByteArray contents = written.readAll();
  model.unlock();
  QProcess ended;
  ended.start("true", {});
  EXPECT_TRUE(ended.waitForFinished(10000));
  return QByteArray::number(ended.processId()) + contents.mid(contents.indexOf('\n'));
}

class RegistryLeftLock : public ::testing::TestWithParam<LeftLock> {};

TEST_P(RegistryLeftLock, DoesNotBlockTheNextWriter) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  QFile lock(hive.path() + ".lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(GetParam().contents());
  // Closing flushes the bytes to disk before the writer below looks at the lock.
  lock.close();

  Key key = OpenSettings();
  key.writeInteger("Bitrate", 12);
  EXPECT_EQ(key.readInteger("Bitrate"), 12u);
  EXPECT_FALSE(QFileInfo::exists(hive.path() + ".lock"));
}

// gtest takes letters, digits and underscores in case names, hence names without spaces. The
// length 4 is given with the zero bytes because QByteArray would otherwise stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    KilledWriters, RegistryLeftLock,
    ::testing::Values(LeftLock{"Empty", [] { return QByteArray(); }},
                      LeftLock{"NamingADeadProcess", &LockOfADeadWriter},
                      LeftLock{"NotALock", [] { return QByteArray("\0\0\0\0", 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, HivePathFollowsTheEnvironment) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  // qgetenv returns an empty array for an unset variable as well as for an empty one, so this flag
  // is needed to put the old state back exactly.
  const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  // VELMO_REGISTRY wins over the other two variables, so it has to go before they can show any
  // effect.
  qunsetenv("VELMO_REGISTRY");

  qputenv("HOME", "/home/tester");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(registry::HivePath(), "/home/tester/.config/velmo/registry.json");
  // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config below HOME.
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(registry::HivePath(), "/home/tester/.config/velmo/registry.json");
  qputenv("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(registry::HivePath(), "/srv/config/velmo/registry.json");
  // This variable names the hive file itself, so no "velmo/registry.json" is added to it.
  qputenv("VELMO_REGISTRY", "/tmp/elsewhere.json");
  EXPECT_EQ(registry::HivePath(), "/tmp/elsewhere.json");

  qunsetenv("VELMO_REGISTRY");
  qputenv("HOME", home);
  if (hadXdg)
    qputenv("XDG_CONFIG_HOME", xdg);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, UnknownRootsDoNotOpen) {
  ScopedRegistry hive;
  hive.createSettingsKey();
  EXPECT_FALSE(Key::open("HKEY_NOWHERE", kSettingsKey, Access::ReadOnly));
  const Outcome created = Key::create("HKEY_NOWHERE", kSettingsKey);
  EXPECT_FALSE(created);
  EXPECT_EQ(created.reason(), "Unknown root key: HKEY_NOWHERE");
  // The same key opens under a proper root, so the failures above come from the root's name and
  // not from a missing key.
  EXPECT_TRUE(Key::open("HKEY_LOCAL_MACHINE", kSettingsKey, Access::ReadOnly));
}

}  // namespace
}  // namespace velmo::test
