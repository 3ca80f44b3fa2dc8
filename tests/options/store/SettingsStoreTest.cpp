/*
 * Checks how encoder settings, window layout and folders pass between the settings key of the
 * registry and the program. Each test puts a registry of its own in place, fills it through Store,
 * calls the load or save function and compares the record, the dialog choices or the recorded
 * layout calls. The newest ScopedRegistry is the one in use, so a test can open another inside the
 * fixture's, but the key has to be created before anything is stored. Loads work value by value in
 * a fixed order, and several tests depend on what was already applied when one fails. The last
 * tests look at the table of stored settings, which gives the limits and absent values.
 */
#include "platform/registry/Registry.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TestSupport.h"
#include "velmo/options/store/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <variant>

namespace velmo::test {
namespace {

using registry::Access;
using registry::Key;
using registry::RegistryError;
using registry::ValueType;

// A stored value: an integer is a REG_DWORD, a text a REG_SZ.
using Stored = std::variant<quint32, QString>;
struct Value {
  QString name;
  Stored data;
};

// Writes straight to the key, past the functions under test, so that wrong types and values out of
// range can be stored as well. Values not named stay, and a named one is replaced together with
// its type. It throws if the key is not there, so a test without createSettingsKey stops at once.
void Store(const std::vector<Value>& values) {
  std::optional<Key> key = Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, Access::Full);
  if (!key) throw std::runtime_error("settings key does not open");
  for (const Value& v : values) {
    if (const auto* n = std::get_if<quint32>(&v.data))
      key->writeInteger(v.name, *n);
    else
      key->writeString(v.name, std::get<QString>(v.data));
  }
}

// Opens the key afresh for looking at what was really stored, including its type. The key must
// already exist.
Key Settings() { return *Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, Access::ReadOnly); }

// A template with markers in every field a load may touch, so that untouched fields show.
EncoderSettings Template() {
  EncoderSettings s;
  // Clears the padding between the fields too, which SameRecord compares along with them.
  std::memset(&s, 0, sizeof s);
  s.dwBitrate = 128;
  s.nMode = BE_MP3_MODE_STEREO;
  s.nPreset = LQP_HIGH;
  s.bEnableVBR = 0;
  s.bWriteVBRHeader = 0;
  s.nVBRQuality = 4;
  s.dwMaxBitrate = 0;
  return s;
}

// Compares every byte, so a change in a field that no test names is noticed as well. Both records
// should start from Template(), or differing padding could make equal settings look different.
bool SameRecord(const EncoderSettings& a, const EncoderSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Stands in for the main window and writes each call down as text. One list comparison then checks
// the values, the order of the calls and that no others were made.
class RecordingSink final : public LayoutSink {
 public:
  QStringList calls;
  std::function<void(const QString&)> onSetDirectory;
  void setColumnWidth(int column, int width) override {
    calls << QString("column %1 %2").arg(column).arg(width);
  }
  void setWindowWidth(int width) override { calls << QString("width %1").arg(width); }
  void setWindowHeight(int height) override { calls << QString("height %1").arg(height); }
  void setDirectory(const QString& path) override {
    // The hook runs before the call is recorded. A hook that throws therefore leaves no "dir"
    // entry, just as a panel that refuses a folder has not taken it.
    if (onSetDirectory) onSetDirectory(path);
    calls << "dir " + path;
  }
  void expandSelectedDirectory() override { calls << "expand"; }
  void setDirPanelWidth(int width) override { calls << QString("dpwidth %1").arg(width); }
};

class SettingsStore : public ::testing::Test {
 protected:
  // The argument becomes the key's default value, which is the install folder. Otherwise the key
  // starts empty.
  void SetUp() override { hive_.createSettingsKey("/opt/velmo/share/velmo"); }
  ScopedRegistry hive_;
};

TEST(SettingsStoreWithoutKey, EverythingIsSkippedAndNothingIsCreated) {
  ScopedRegistry hive;
  EncoderSettings settings = Template();
  RecordingSink sink;
  EXPECT_FALSE(LoadStartupSettings(settings, sink));
  EXPECT_TRUE(SameRecord(settings, Template()));
  EXPECT_TRUE(sink.calls.isEmpty());
  EXPECT_FALSE(SaveShutdownSettings(WindowLayout{{100, 100, 100, 100, 100, 100}, 800, 600, "/", 200}));
  EncoderChoices choices;
  EXPECT_FALSE(LoadEncoderChoices(choices));
  EXPECT_FALSE(choices.smode || choices.bitrate || choices.quality || choices.enableVbr ||
               choices.vbrQuality || choices.minBitrate || choices.maxBitrate);
  EXPECT_FALSE(SaveEncoderChoices(1, 2, 3, true, 4, 5, 6));
  EXPECT_EQ(ReadWorkDir(), std::nullopt);
  // This write has no result to report a missing key, so it must pass without throwing. The check
  // of the hive's path at the end shows that neither it nor the two saves created the file.
  WriteWorkDir("/music/");
  // Even without a key a flag has an answer: CopyTags reads as on, its absent value in the
  // settings table.
  EXPECT_TRUE(ReadFlagSetting(settings::CopyTags));
  EXPECT_EQ(ReadInstallFolder(), std::nullopt);
  EXPECT_EQ(ReadInstallFolder(true), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(hive.path()));
}

TEST_F(SettingsStore, StartupLoadAdjustsTheTemplate) {
  struct Case {
    const char* what;
    std::vector<Value> stored;
    // Receives a fresh Template() and makes just the changes the stored values should cause. A
    // case with an empty function expects the load to leave the whole record alone.
    std::function<void(EncoderSettings&)> expect;  // changes from Template()
  };
  const Case cases[] = {
      {"empty key", {}, [](EncoderSettings&) {}},
      {"bit rate", {{"Bitrate", 13u}}, [](EncoderSettings& s) { s.dwBitrate = 192; }},
      {"lowest bit rate", {{"Bitrate", 0u}}, [](EncoderSettings& s) { s.dwBitrate = 8; }},
      {"highest bit rate", {{"Bitrate", 16u}}, [](EncoderSettings& s) { s.dwBitrate = 320; }},
      {"joint stereo", {{"SMode", 1u}}, [](EncoderSettings& s) { s.nMode = BE_MP3_MODE_JSTEREO; }},
      {"mono", {{"SMode", 2u}}, [](EncoderSettings& s) { s.nMode = BE_MP3_MODE_MONO; }},
      // The stored quality is the list position; the preset comes from the one quality table.
      {"quality Normal", {{"Quality", 0u}}, [](EncoderSettings& s) { s.nPreset = LQP_NORMAL; }},
      {"quality High", {{"Quality", 1u}}, [](EncoderSettings& s) { s.nPreset = LQP_HIGH; }},
      {"quality Low", {{"Quality", 2u}}, [](EncoderSettings& s) { s.nPreset = LQP_LOW; }},
      {"quality Voice", {{"Quality", 3u}}, [](EncoderSettings& s) { s.nPreset = LQP_VOICE; }},
      {"VBR on",
       {{"EnableVBR", 1u}},
       [](EncoderSettings& s) { s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue; }},
      {"VBR on as any non-zero value",
       {{"EnableVBR", 5u}},
       [](EncoderSettings& s) { s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue; }},
      {"VBR off keeps the CBR rate and ignores the VBR values",
       {{"Bitrate", 11u}, {"EnableVBR", 0u}, {"VBRQuality", 2u}, {"MinBitrate", 0u}, {"MaxBitrate", 16u}},
       [](EncoderSettings& s) { s.dwBitrate = 128; }},
      {"VBR values without EnableVBR are ignored",
       {{"VBRQuality", 2u}, {"MinBitrate", 3u}, {"MaxBitrate", 16u}},
       [](EncoderSettings&) {}},
      {"VBR with minimum and maximum, the minimum replacing the CBR rate",
       {{"Bitrate", 11u}, {"EnableVBR", 1u}, {"VBRQuality", 2u}, {"MinBitrate", 3u}, {"MaxBitrate", 16u}},
       [](EncoderSettings& s) {
         s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue;
         s.nVBRQuality = 2;
         // Position 3 stands for 32. It takes the place of the 128 that position 11 of Bitrate
         // gave, because under VBR dwBitrate is the lower limit.
         s.dwBitrate = 32;
         s.dwMaxBitrate = 320;
       }},
      {"VBR without a minimum keeps the CBR rate",
       {{"Bitrate", 5u}, {"EnableVBR", 1u}},
       [](EncoderSettings& s) {
         s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue;
         // Position 5 stands for 48. With no MinBitrate stored, nothing replaces it and it serves
         // as the lower limit.
         s.dwBitrate = 48;
       }},
      {"VBR limits at the empty entry mean no limit",
       {{"Bitrate", 5u}, {"EnableVBR", 1u}, {"MinBitrate", 17u}, {"MaxBitrate", 17u}},
       [](EncoderSettings& s) {
         s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue;
         // Position 17 is the empty entry after the last rate at 16. It counts as a valid choice
         // and writes 0 over the 48 from Bitrate, whereas 18 would be ignored and leave the 48.
         s.dwBitrate = 0;
         s.dwMaxBitrate = 0;
       }},
      {"positions outside their lists are ignored",
       {{"Bitrate", 17u}, {"SMode", 3u}, {"Quality", 4u}, {"EnableVBR", 1u}, {"VBRQuality", 10u},
        {"MinBitrate", 18u}, {"MaxBitrate", 4294967295u}},
       [](EncoderSettings& s) { s.bEnableVBR = s.bWriteVBRHeader = kRecordTrue; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new registry for each case, so that values stored by one case cannot reach the next.
    ScopedRegistry hive;
    hive.createSettingsKey();
    Store(c.stored);
    EncoderSettings loaded = Template();
    RecordingSink sink;
    ASSERT_TRUE(LoadStartupSettings(loaded, sink));
    EncoderSettings expected = Template();
    c.expect(expected);
    // The fields are compared one by one first so that a failure names the field. The byte
    // comparison after them catches changes anywhere else in the record.
    EXPECT_EQ(loaded.dwBitrate, expected.dwBitrate);
    EXPECT_EQ(loaded.nMode, expected.nMode);
    EXPECT_EQ(loaded.nPreset, expected.nPreset);
    EXPECT_EQ(loaded.bEnableVBR, expected.bEnableVBR);
    EXPECT_EQ(loaded.bWriteVBRHeader, expected.bWriteVBRHeader);
    EXPECT_EQ(loaded.nVBRQuality, expected.nVBRQuality);
    EXPECT_EQ(loaded.dwMaxBitrate, expected.dwMaxBitrate);
    EXPECT_TRUE(SameRecord(loaded, expected)) << "a field outside the stored settings changed";
    // None of the cases stores a layout value, and encoder settings alone must not touch the
    // window.
    EXPECT_TRUE(sink.calls.isEmpty());
  }
}

TEST_F(SettingsStore, StartupLoadHandsTheLayoutOverInItsOrder) {
  // Column6 is stored but must not be handed over, as the load covers columns 0 to 5 only. The
  // height does not fit an int and is cut to INT_MAX; a plain conversion would have given -1.
  Store({{"Column0", 120u}, {"Column1", 121u}, {"Column2", 122u}, {"Column3", 123u}, {"Column4", 124u},
         {"Column5", 125u}, {"Column6", 126u}, {"MWidth", 800u}, {"MHeight", 4294967295u},
         {"Dir", "/home/user/Music"}, {"DPWidth", 200u}});
  EncoderSettings settings = Template();
  RecordingSink sink;
  ASSERT_TRUE(LoadStartupSettings(settings, sink));
  // The selection is expanded after the directory is set and before the panel gets its width.
  // Calls follow this order whatever order the values were stored in.
  EXPECT_EQ(sink.calls, (QStringList{"column 0 120", "column 1 121", "column 2 122", "column 3 123",
                                     "column 4 124", "column 5 125", "width 800",
                                     QString("height %1").arg(INT_MAX), "dir /home/user/Music", "expand",
                                     "dpwidth 200"}));
}

// A column without a value is passed over and gets no default width, so the window keeps the one
// it has.
TEST_F(SettingsStore, OnlyColumnsWithAValueAreSet) {
  Store({{"Column1", 50u}, {"Column4", 60u}});
  EncoderSettings settings = Template();
  RecordingSink sink;
  ASSERT_TRUE(LoadStartupSettings(settings, sink));
  EXPECT_EQ(sink.calls, (QStringList{"column 1 50", "column 4 60"}));
}

TEST_F(SettingsStore, DirIsAppliedOnlyWhenAbsoluteAndTheSelectionIsExpandedEitherWay) {
  struct Case {
    // Empty text and no value are different cases: a stored Dir that is not usable still expands
    // the current selection, while an absent one makes no call at all.
    std::optional<QString> dir;
    QStringList calls;
  };
  // Only a path that starts with a slash is absolute here, so a drive letter or a server share
  // counts as relative and is not handed to the sink.
  const Case cases[] = {
      {"/srv/music", {"dir /srv/music", "expand"}},
      {"", {"expand"}},
      {"relative/music", {"expand"}},
      {"C:\\Music", {"expand"}},
      {"\\\\server\\share", {"expand"}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.value_or("(absent)").toStdString());
    ScopedRegistry hive;
    hive.createSettingsKey();
    if (c.dir) Store({{"Dir", *c.dir}});
    EncoderSettings settings = Template();
    RecordingSink sink;
    ASSERT_TRUE(LoadStartupSettings(settings, sink));
    EXPECT_EQ(sink.calls, c.calls);
  }
}

TEST_F(SettingsStore, WrongTypeStopsTheStartupLoadAfterWhatWasRead) {
  // SMode holds text where an integer belongs. The load reads Bitrate, SMode and Quality in that
  // order and writes into the record as it goes, without undoing anything, so position 13 has
  // already become 192 when it throws.
  Store({{"Bitrate", 13u}, {"SMode", "2"}, {"Quality", 0u}, {"Column0", 99u}});
  EncoderSettings settings = Template();
  RecordingSink sink;
  EXPECT_THROW(LoadStartupSettings(settings, sink), RegistryError);
  EXPECT_EQ(settings.dwBitrate, 192u);             // read before the failure
  EXPECT_EQ(settings.nMode, BE_MP3_MODE_STEREO);   // the failing value
  EXPECT_EQ(settings.nPreset, LQP_HIGH);           // never read
  EXPECT_TRUE(sink.calls.isEmpty());

  ScopedRegistry layoutHive;
  layoutHive.createSettingsKey();
  // The encoder settings are read before the layout, so Quality arrives even though MWidth fails
  // later. Column0 has been handed over by then, and MHeight is not reached.
  Store({{"Quality", 0u}, {"Column0", 99u}, {"MWidth", "wide"}, {"MHeight", 500u}});
  settings = Template();
  RecordingSink layout;
  EXPECT_THROW(LoadStartupSettings(settings, layout), RegistryError);
  EXPECT_EQ(settings.nPreset, LQP_NORMAL);
  EXPECT_EQ(layout.calls, QStringList{"column 0 99"});

  ScopedRegistry dirHive;
  dirHive.createSettingsKey();
  // The wrong type is found before anything is done with the value. Unlike unusable text, it does
  // not lead to an expand call, and DPWidth is not reached either.
  Store({{"Dir", 5u}, {"DPWidth", 10u}});
  RecordingSink dir;
  EXPECT_THROW(LoadStartupSettings(settings, dir), RegistryError);
  EXPECT_TRUE(dir.calls.isEmpty());
}

// An exception from the sink is passed on to the caller. The width set earlier stays, but the
// selection is not expanded and DPWidth is not applied.
TEST_F(SettingsStore, FolderThePanelCannotTakeEndsTheStartupLoad) {
  Store({{"MWidth", 700u}, {"Dir", "/no/such/folder"}, {"DPWidth", 10u}});
  EncoderSettings settings = Template();
  RecordingSink sink;
  sink.onSetDirectory = [](const QString& path) { throw std::runtime_error("cannot show " + path.toStdString()); };
  EXPECT_THROW(LoadStartupSettings(settings, sink), std::runtime_error);
  EXPECT_EQ(sink.calls, QStringList{"width 700"});
}

TEST_F(SettingsStore, ShutdownSaveWritesTheLayoutAndKeepsTheRest) {
  // Column0 has to be overwritten by the save, while Bitrate is no part of the layout and has to
  // keep its 3.
  Store({{"Bitrate", 3u}, {"Column0", 1u}});
  ASSERT_TRUE(SaveShutdownSettings(WindowLayout{{150, 300, 301, 60, 80, -5}, 1024, 700, "/home/ü/Music", 180}));
  Key key = Settings();
  const std::pair<const char*, quint32> integers[] = {
      {"Column0", 150}, {"Column1", 300}, {"Column2", 301}, {"Column3", 60}, {"Column4", 80},
      {"Column5", 0},  // a width below zero is stored as none
      {"MWidth", 1024}, {"MHeight", 700}, {"DPWidth", 180}, {"Bitrate", 3}};
  for (const auto& [name, value] : integers) {
    SCOPED_TRACE(name);
    EXPECT_EQ(key.valueType(name), ValueType::Dword);
    EXPECT_EQ(key.readInteger(name), value);
  }
  EXPECT_EQ(key.valueType("Dir"), ValueType::Sz);
  EXPECT_EQ(key.readString("Dir"), "/home/ü/Music");
  // A layout has six columns, so the save writes Column0 to Column5 and no seventh.
  EXPECT_FALSE(key.valueExists("Column6"));
  EXPECT_EQ(key.readDefault(), "/opt/velmo/share/velmo");

  // What was saved comes back at the next start.
  EncoderSettings settings = Template();
  // The sink only records, so the saved folder need not exist on the machine running the test. The
  // width saved as -5 comes back as 0, which is a value and so is still handed over.
  RecordingSink sink;
  ASSERT_TRUE(LoadStartupSettings(settings, sink));
  EXPECT_EQ(sink.calls, (QStringList{"column 0 150", "column 1 300", "column 2 301", "column 3 60",
                                     "column 4 80", "column 5 0", "width 1024", "height 700",
                                     "dir /home/ü/Music", "expand", "dpwidth 180"}));
}

TEST_F(SettingsStore, CopyTagsIsOnUnlessStoredOff) {
  EXPECT_TRUE(ReadFlagSetting(settings::CopyTags));  // absent
  Store({{"CopyTags", 0u}});
  EXPECT_FALSE(ReadFlagSetting(settings::CopyTags));
  Store({{"CopyTags", 1u}});
  EXPECT_TRUE(ReadFlagSetting(settings::CopyTags));
  WriteSetting(settings::CopyTags, 1);
  EXPECT_EQ(Settings().valueType("CopyTags"), ValueType::Dword);
  EXPECT_EQ(Settings().readInteger("CopyTags"), 1u);
  // ReadFlagSetting throws on text here, while ReadSetting on the same entry and text returns the
  // absent value 1, as a later test shows. Callers of the two therefore have to treat a wrong type
  // differently.
  Store({{"CopyTags", QString("yes")}});
  EXPECT_THROW(ReadFlagSetting(settings::CopyTags), RegistryError);
}

// The startup load drops the three VBR values when EnableVBR is 0, but the dialog gets them all
// the same. The choices are list positions and not rates: 16 stays 16 and does not become 320.
TEST_F(SettingsStore, DialogLoadFillsWhatIsStoredWithoutTheVbrGate) {
  Store({{"SMode", 2u}, {"Bitrate", 16u}, {"Quality", 3u}, {"EnableVBR", 0u}, {"VBRQuality", 9u},
         {"MinBitrate", 0u}, {"MaxBitrate", 17u}});
  EncoderChoices choices;
  ASSERT_TRUE(LoadEncoderChoices(choices));
  EXPECT_EQ(choices.smode, 2);
  EXPECT_EQ(choices.bitrate, 16);
  EXPECT_EQ(choices.quality, 3);
  EXPECT_EQ(choices.enableVbr, false);
  EXPECT_EQ(choices.vbrQuality, 9);
  EXPECT_EQ(choices.minBitrate, 0);
  EXPECT_EQ(choices.maxBitrate, 17);  // the empty last entry of the limit lists
}

TEST_F(SettingsStore, DialogLoadLeavesAbsentAndOutOfRangeChoicesAlone) {
  Store({{"SMode", 3u}, {"Bitrate", 17u}, {"Quality", 4u}, {"EnableVBR", 7u}, {"VBRQuality", 10u},
         {"MinBitrate", 18u}});
  EncoderChoices choices;
  // Bitrate 17 is stored but outside the list, so this 11 must remain. A refused value neither
  // clears a choice nor is moved to the nearest valid one.
  choices.bitrate = 11;  // what the dialog held before
  ASSERT_TRUE(LoadEncoderChoices(choices));
  EXPECT_EQ(choices.smode, std::nullopt);
  EXPECT_EQ(choices.bitrate, 11);
  EXPECT_EQ(choices.quality, std::nullopt);
  // Any DWORD but 0 turns VBR on, so 7 is not out of range as it would be for a list position.
  EXPECT_EQ(choices.enableVbr, true);
  EXPECT_EQ(choices.vbrQuality, std::nullopt);
  EXPECT_EQ(choices.minBitrate, std::nullopt);
  EXPECT_EQ(choices.maxBitrate, std::nullopt);
}

// The choices are filled in place in the order SMode, Bitrate, Quality, EnableVBR. After the
// exception the first two are set, and EnableVBR stays empty although a valid value is stored.
TEST_F(SettingsStore, DialogLoadStopsAtAValueOfTheWrongType) {
  Store({{"SMode", 1u}, {"Bitrate", 4u}, {"Quality", "High"}, {"EnableVBR", 1u}});
  EncoderChoices choices;
  EXPECT_THROW(LoadEncoderChoices(choices), RegistryError);
  EXPECT_EQ(choices.smode, 1);
  EXPECT_EQ(choices.bitrate, 4);
  EXPECT_EQ(choices.quality, std::nullopt);
  EXPECT_EQ(choices.enableVbr, std::nullopt);
}

TEST_F(SettingsStore, DialogSaveWritesAllSevenChoicesAsIntegers) {
  // The arguments are mode, bit rate, quality, VBR on, VBR quality, minimum and maximum. The six
  // numbers all differ, so two arguments exchanged on the way to the key would show up below.
  ASSERT_TRUE(SaveEncoderChoices(1, 12, 2, true, 3, 17, 15));
  Key key = Settings();
  const std::pair<const char*, quint32> expected[] = {{"SMode", 1},     {"Bitrate", 12},   {"Quality", 2},
                                                      {"EnableVBR", 1}, {"VBRQuality", 3}, {"MinBitrate", 17},
                                                      {"MaxBitrate", 15}};
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(key.valueType(name), ValueType::Dword);
    EXPECT_EQ(key.readInteger(name), value);
  }
  ASSERT_TRUE(SaveEncoderChoices(0, 0, 0, false, 0, 0, 0));
  // Switching VBR off stores a 0 and does not remove the value. The key opened before this second
  // save has to see the new number too.
  EXPECT_EQ(key.readInteger("EnableVBR"), 0u);

  EncoderChoices choices;
  ASSERT_TRUE(SaveEncoderChoices(2, 7, 3, true, 9, 2, 16));
  ASSERT_TRUE(LoadEncoderChoices(choices));
  EXPECT_EQ(choices.smode, 2);
  EXPECT_EQ(choices.bitrate, 7);
  EXPECT_EQ(choices.quality, 3);
  EXPECT_EQ(choices.enableVbr, true);
  EXPECT_EQ(choices.vbrQuality, 9);
  EXPECT_EQ(choices.minBitrate, 2);
  EXPECT_EQ(choices.maxBitrate, 16);
}

// Ties the dialog's save, the startup load and QualityTable together for every position. Position
// 2, for example, is stored as 2 and must load as LQP_LOW; storing the preset itself would fail
// the last check.
TEST_F(SettingsStore, QualityChosenInTheDialogIsTheQualityAfterARestart) {
  for (int position = 0; position < int(QualityTable.size()); ++position) {
    SCOPED_TRACE(position);
    ASSERT_TRUE(SaveEncoderChoices(0, 11, position, false, 4, 0, 16));
    EncoderSettings settings = Template();
    RecordingSink sink;
    ASSERT_TRUE(LoadStartupSettings(settings, sink));
    EXPECT_EQ(settings.nPreset, QualityTable[size_t(position)]);
    EXPECT_EQ(Settings().readInteger("Quality"), quint32(position));  // stored as the list position
  }
}

// A missing slash is added on writing and one already there is not doubled. Until something is
// written the result is nullopt, and an integer in its place throws.
TEST_F(SettingsStore, WorkDirIsStoredWithATrailingSlash) {
  EXPECT_EQ(ReadWorkDir(), std::nullopt);
  WriteWorkDir("/home/user/Music");
  EXPECT_EQ(ReadWorkDir(), "/home/user/Music/");
  EXPECT_EQ(Settings().valueType("WorkDir"), ValueType::Sz);
  WriteWorkDir("/srv/audio files/");
  EXPECT_EQ(ReadWorkDir(), "/srv/audio files/");
  Store({{"WorkDir", 3u}});
  EXPECT_THROW(ReadWorkDir(), RegistryError);
}

TEST_F(SettingsStore, InstallFolderIsTheDefaultValue) {
  EXPECT_EQ(ReadInstallFolder(), "/opt/velmo/share/velmo");
  EXPECT_EQ(ReadInstallFolder(true), "/opt/velmo/share/velmo");
  ScopedRegistry noDefault;
  noDefault.createSettingsKey();
  // An empty result and nullopt mean different things: the first says that the key opened without
  // an install folder in it, the second that it did not open.
  EXPECT_EQ(ReadInstallFolder(), QString());  // the key opens; its default value is empty
}

TEST(SettingsStoreReadOnly, KeyThatCannotBeWrittenCountsAsMissingExceptForTheReport) {
  ReadOnlyMount mount;
  // Mounting needs rights that not every machine grants, so the test is skipped there and does not
  // fail.
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error().toStdString();
  const QByteArray contents =
      R"({"HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder": {"": {"type": "REG_SZ", "data": "/opt/velmo/share/velmo"}, "Bitrate": {"type": "REG_DWORD", "data": 13}, "WorkDir": {"type": "REG_SZ", "data": "/music/"}}})";
  // The file has to be added before the mount is made read-only, since nothing can be written to
  // it afterwards.
  mount.add("registry.json", contents);
  ASSERT_TRUE(mount.makeReadOnly()) << mount.error().toStdString();
  const QByteArray previous = qgetenv("VELMO_REGISTRY");
  // The variable belongs to the whole process and is put back at the end. Up to there only EXPECT
  // checks are used, because a failing ASSERT would return early and leave later tests on this
  // registry.
  qputenv("VELMO_REGISTRY", QFile::encodeName(mount.path("registry.json")));

  EncoderSettings settings = Template();
  RecordingSink sink;
  EXPECT_FALSE(LoadStartupSettings(settings, sink));
  // The file holds position 13, which would load as 192. The 128 from the template shows that
  // nothing was read.
  EXPECT_EQ(settings.dwBitrate, 128u);
  EncoderChoices choices;
  EXPECT_FALSE(LoadEncoderChoices(choices));
  EXPECT_EQ(ReadWorkDir(), std::nullopt);
  EXPECT_EQ(ReadInstallFolder(), std::nullopt);
  // Passing true is enough to read the install folder from a key that cannot be written. The same
  // call without it gives nullopt, like the other readers here.
  EXPECT_EQ(ReadInstallFolder(true), "/opt/velmo/share/velmo");

  qputenv("VELMO_REGISTRY", previous);
}


// Every stored value is defined once in the settings table: two entries of one name (names match
// without regard to case) would overwrite each other's value.
TEST(SettingsTable, EveryEntryHasANameOfItsOwn) {
  QSet<QString> names;
  for (const StoredSetting* setting : kStoredSettings) {
    // An ASSERT, because the following lines read through the pointer and must not run if it is
    // null.
    ASSERT_NE(setting, nullptr);
    EXPECT_TRUE(!names.contains(QString::fromLatin1(setting->name).toLower())) << setting->name;
    // Names are compared in lower case, so "Dir" and "DIR" would count as the same entry, as they
    // do in the registry.
    names.insert(QString::fromLatin1(setting->name).toLower());
  }
}

// A table entry's limits as every reader gets them.
TEST_F(SettingsStore, AnEntryIsReadWithinItsLimitsOrAsAbsent) {
  struct Case {
    const StoredSetting& setting;
    Stored stored;
    std::optional<quint32> read;
  };
  // The cases share one registry, and each Store replaces the value of the one before. The text
  // case for Jobs has to stay the last of its three, since the check after the loop expects to
  // find that text still stored.
  const Case cases[] = {
      {settings::Jobs, quint32(4), 4u},
      {settings::Jobs, quint32(500), quint32(kMaxJobsAtOnce)},  // a count above the largest is the largest
      {settings::Jobs, QStringLiteral("4"), 0u},                // another type is left as it is, read as absent
      {settings::CopyTags, QStringLiteral("yes"), 1u},
      {settings::VBRQuality, quint32(9), 9u},
      {settings::VBRQuality, quint32(10), std::nullopt},  // a list position beyond the list is not taken
  };
  for (const Case& c : cases) {
    Store({{c.setting.name, c.stored}});
    // Two kinds of limit show here. Jobs 500 is lowered to kMaxJobsAtOnce, while VBRQuality 10 is
    // refused and reads as nullopt, because that entry has no absent value to fall back on.
    EXPECT_EQ(ReadSetting(c.setting), c.read) << c.setting.name;
  }
  EXPECT_EQ(Settings().valueType("Jobs"), ValueType::Sz) << "a value read as absent is never replaced";
}

// What a run does when nothing is stored is the table's absent values, and every reader takes them
// from there: one per core, tags copied, no ReplayGain, long sources split. The encoder's list
// positions have none (the settings template decides).
TEST(SettingsStoreAbsent, AnAbsentValueReadsAsItsTableEntrySays) {
  const struct {
    const StoredSetting& setting;
    std::optional<quint32> read;
  } cases[] = {
      {settings::Jobs, 0u},         {settings::CopyTags, 1u},         {settings::ReplayGain, 0u},
      {settings::KeepTree, 0u},     {settings::SkipUpToDate, 0u},     {settings::SplitLong, 1u},
      {settings::Bitrate, std::nullopt}, {settings::VBRQuality, std::nullopt},
  };
  // A key that does not open and a key without the value must give the same answers, so every
  // entry is read both ways.
  for (const bool keyOpens : {false, true}) {
    ScopedRegistry hive;
    if (keyOpens) hive.createSettingsKey("/opt/velmo/share/velmo");
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.setting.name << (keyOpens ? ", key without it" : ", no key"));
      EXPECT_EQ(ReadSetting(c.setting), c.read);
      // Entries without an absent value are list positions and not flags. For the others the flag
      // has to agree with the number, so SplitLong's 1 reads as true and Jobs' 0 as false.
      if (c.read) {
        EXPECT_EQ(ReadFlagSetting(c.setting), *c.read != 0);
      }
    }
  }
}

// The options dialog writes a choice left at its default only over a DWORD already stored.
TEST_F(SettingsStore, DwordStoredIsAnyDwordOfTheNameAndNothingElse) {
  // KeepTree is stored with 0, the same as its absent value, and must still count as stored. The
  // text "1" under SkipUpToDate does not count, nor does CopyTags, which has no value at all.
  Store({{"KeepTree", 0u}, {"SkipUpToDate", QStringLiteral("1")}});
  EXPECT_TRUE(DwordStored(settings::KeepTree));
  EXPECT_FALSE(DwordStored(settings::SkipUpToDate));
  EXPECT_FALSE(DwordStored(settings::CopyTags));
}

}  // namespace
}  // namespace velmo::test
