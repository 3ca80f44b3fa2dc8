// The options dialog driven with keys and clicks: what OK writes into the template, the rows and the
// settings store, how each way of ending a showing ends it, and what a showing restores.

#include "tests/options/dialog/DialogFixture.h"

#include "platform/registry/Registry.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/options/TabSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <functional>

namespace velmo::test {
namespace {

// Drives the options dialog through its controls and checks where the choices end up. A test
// creates the dialog, seeds the settings key or the job rows and then opens it, because a showing
// reads both. OK writes the template and the key at once, while rows change only when
// ApplyToSelectedRows runs afterwards. Failures are reported through the event loop, so
// ProcessEvents comes before a check that there were none. The stored names here pair by position
// with StoredChoices, so both must keep one order.
const std::array<const char*, 7> kStoredNames = {"SMode",      "Bitrate",    "Quality",   "EnableVBR",
                                                 "VBRQuality", "MinBitrate", "MaxBitrate"};
using StoredChoices = std::array<quint32, 7>;

// The encoding fields a confirmed dialog writes (or keeps).
struct EncodingFields {
  int32_t nMode;
  // Holds the fixed bitrate with CBR and the lower limit with VBR: choosing 64Kbps as the minimum
  // gives 64 here, and the empty list entry gives 0.
  uint32_t dwBitrate;
  // Written only with VBR. A CBR choice leaves what the record had, which is why the CBR cases
  // below expect the earlier 224.
  uint32_t dwMaxBitrate;
  int32_t nPreset;
  int32_t vbrFlags;  // bEnableVBR and bWriteVBRHeader
  // Kept like the maximum when CBR is confirmed, so those cases expect the earlier 7 whatever the
  // slider shows.
  int32_t nVBRQuality;
};

// Checks both VBR flags against the one expected value, since the dialog has to set them together.
// The checks are non-fatal, so one run lists all the fields that differ, and the trace tells the
// template from the individual rows.
void ExpectFields(const EncoderSettings& s, const EncodingFields& e, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(s.nMode, e.nMode);
  EXPECT_EQ(s.dwBitrate, e.dwBitrate);
  EXPECT_EQ(s.dwMaxBitrate, e.dwMaxBitrate);
  EXPECT_EQ(s.nPreset, e.nPreset);
  EXPECT_EQ(s.bEnableVBR, e.vbrFlags);
  EXPECT_EQ(s.bWriteVBRHeader, e.vbrFlags);
  EXPECT_EQ(s.nVBRQuality, e.nVBRQuality);
}

// Every field outside the ones the dialog owns is left alone.
void ExpectOtherFieldsKept(const EncoderSettings& s, const EncoderSettings& before) {
  // Works on copies and zeroes the dialog's own fields in both, so that the byte comparison sees
  // only the rest of the record. A field the dialog newly starts to write has to be zeroed here
  // too, or confirmed choices will fail the comparison.
  EncoderSettings a = s, b = before;
  for (EncoderSettings* r : {&a, &b}) {
    r->nMode = 0;
    r->dwBitrate = r->dwMaxBitrate = 0;
    r->nPreset = 0;
    r->bEnableVBR = r->bWriteVBRHeader = 0;
    r->nVBRQuality = 0;
  }
  EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
}

// Gives the unparameterised tests a suite name of their own; the setup is entirely the fixture's.
class PropertiesDialog : public DialogFixture {};

// ---------------------------------------------------------------------------------------------
// Choices confirmed with OK: template, selected rows and the seven stored values.

struct ChoiceCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // letters, digits and underscores only.
  const char* name;
  // Runs on the open dialog, after the destination has been typed and before OK.
  std::function<void(DialogFixture&)> choose;
  EncodingFields expected;
  // List positions rather than kbit/s, in the order of kStoredNames. For example, 13 in the second
  // place stands for 192Kbps.
  StoredChoices stored;
};
// GoogleTest finds this overload through the namespace of the type, so it must stay beside it.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }


// Adds the parameter through WithParamInterface because DialogFixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ConfirmedChoices : public DialogFixture, public ::testing::WithParamInterface<ChoiceCase> {};

// Follows one set of choices through each place it has to reach: the template on OK, the selected
// rows on applying, the seven stored values, and finally the controls of a second dialog that has
// only the store to restore them from.
TEST_P(ConfirmedChoices, ReachTemplateRowsAndStoreAndComeBackOnTheNextShowing) {
  const ChoiceCase& c = GetParam();
  CreateDialog();
  // The template starts away from the defaults so that a field the dialog should keep can be told
  // from one it writes. The controls do not start from it: Vbr64To256Quality4 leaves quality and
  // mode alone, yet expects high quality and stereo, not voice and joint stereo.
  settingsTemplate = EarlierVbrSettings();
  AddRow("a.wav", "/music/in/a.mp3");
  AddRow("b.wav", "/music/in/b.mp3");
  AddRow("skipped.wav", "/music/in/skipped.mp3", false);
  AddRow("c.aiff", "/music/other/c.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeDestination("/music/out"));
  ASSERT_NO_FATAL_FAILURE(c.choose(*this));
  // Taken while the dialog still shows the user's choices, to be compared with what the second
  // dialog restores.
  const DialogChoices chosen = dialog->Choices();
  ClickOk();

  ASSERT_FALSE(dialog->isVisible());
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  ExpectFields(settingsTemplate, c.expected, "template");
  ExpectOtherFieldsKept(settingsTemplate, EarlierVbrSettings());

  ApplyToSelectedRows();
  for (const JobRow& row : rows) {
    if (!row.selected) continue;
    ExpectFields(row.settings, c.expected, row.caption.toStdString());
    ExpectOtherFieldsKept(row.settings, EarlierVbrSettings());
  }
  // Only the folder changes. The row that came from /music/other lands in the same folder as the
  // others, and each keeps its own file name.
  EXPECT_EQ(rows[0].resultPath, "/music/out/a.mp3");
  EXPECT_EQ(rows[1].resultPath, "/music/out/b.mp3");
  EXPECT_EQ(rows[3].resultPath, "/music/out/c.mp3");
  EXPECT_EQ(rows[2].resultPath, "/music/in/skipped.mp3");
  const EncoderSettings earlier = EarlierVbrSettings();
  // The unselected row must be untouched in every byte, not just in the fields the dialog owns.
  EXPECT_EQ(0, memcmp(&rows[2].settings, &earlier, sizeof earlier));

  // The store takes the state of all the controls, including those on the hidden page, so it can
  // differ from the record. With CBR confirmed, the limits are stored as 11 and 11 while the
  // record keeps its maximum of 224.
  for (size_t i = 0; i < kStoredNames.size(); ++i)
    EXPECT_EQ(Stored(kStoredNames[i]), c.stored[i]) << kStoredNames[i];
  // A failure to write the store would be delivered here; checking the list without running the
  // events could miss it.
  ProcessEvents();
  EXPECT_TRUE(failures.empty());

  // A fresh dialog (the next start of the program) shows what was stored.
  dialog = std::make_unique<TProperties>(mainWindow.get(), &settingsTemplate,
                                         [this] { return Selection(); });
  // Nothing is chosen in this dialog before the comparison, so matching positions can only come
  // from loading the key.
  ASSERT_NO_FATAL_FAILURE(Open());
  const DialogChoices restored = dialog->Choices();
  EXPECT_EQ(restored.encodeType, chosen.encodeType);
  EXPECT_EQ(restored.bitrate, chosen.bitrate);
  EXPECT_EQ(restored.quality, chosen.quality);
  EXPECT_EQ(restored.stereoMode, chosen.stereoMode);
  EXPECT_EQ(restored.vbrQuality, chosen.vbrQuality);
  EXPECT_EQ(restored.minBitrate, chosen.minBitrate);
  EXPECT_EQ(restored.maxBitrate, chosen.maxBitrate);
}

// Rows and template start from EarlierVbrSettings: joint stereo, 96..224 kbit/s VBR at 7, voice.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfirmedChoices,
    ::testing::Values(
        ChoiceCase{"Cbr192MonoHigh",
                   [](DialogFixture& f) {
                     // 192Kbps is position 13 and mono is position 2. The record keeps 224 and 7
                     // because CBR does not write the VBR fields, while the store gets the
                     // untouched VBR controls at 0, 11 and 11.
                     f.Choose(f.dialog->BitrateValue, "192Kbps");
                     f.Choose(f.dialog->QualityValue, "High");
                     f.ClickMode(2);
                   },
                   {BE_MP3_MODE_MONO, 192, 224, LQP_HIGH, 0, 7},
                   {2, 13, 1, 0, 0, 11, 11}},
        ChoiceCase{"Vbr64To256Quality4",
                   [](DialogFixture& f) {
                     // The type comes first because the limit lists sit on a page that is hidden
                     // while CBR is chosen. 64Kbps is stored as 7 and 256Kbps as 15. The CBR list
                     // still stores its own 11, although the record's bitrate becomes 64.
                     f.Choose(f.dialog->EncodeType, "VBR");
                     f.Choose(f.dialog->MinBitrateValue, "64Kbps");
                     f.Choose(f.dialog->MaxBitrateValue, "256Kbps");
                     f.SetVbrQuality(4);
                   },
                   {BE_MP3_MODE_STEREO, 64, 256, LQP_HIGH, kRecordTrue, 4},
                   {0, 11, 1, 1, 4, 7, 15}},
        // The empty last entry of the limit lists: LAME's own limits, stored as 17.
        ChoiceCase{"VbrWithoutLimits",
                   [](DialogFixture& f) {
                     // The empty entry follows 320Kbps, which is position 16, and so has position
                     // 17. In the record both limits become 0 rather than a bitrate.
                     f.Choose(f.dialog->EncodeType, "VBR");
                     f.ChooseLast(f.dialog->MinBitrateValue);
                     f.ChooseLast(f.dialog->MaxBitrateValue);
                     f.SetVbrQuality(9);
                   },
                   {BE_MP3_MODE_STEREO, 0, 0, LQP_HIGH, kRecordTrue, 9},
                   {0, 11, 1, 1, 9, 17, 17}},
        // The hidden VBR page is stored too, but does not reach the record.
        ChoiceCase{"CbrAfterVisitingTheVbrPage",
                   [](DialogFixture& f) {
                     // 32Kbps and quality 5 are stored as 3 and 5 even though CBR is confirmed in
                     // the end. The record takes only the 320 and keeps the earlier maximum of 224
                     // and quality of 7.
                     f.Choose(f.dialog->EncodeType, "VBR");
                     f.Choose(f.dialog->MinBitrateValue, "32Kbps");
                     f.SetVbrQuality(5);
                     f.Choose(f.dialog->EncodeType, "CBR");
                     f.Choose(f.dialog->BitrateValue, "320Kbps");
                   },
                   {BE_MP3_MODE_STEREO, 320, 224, LQP_HIGH, 0, 7},
                   {0, 16, 1, 0, 5, 3, 11}},
        ChoiceCase{"NormalJointStereo8",
                   [](DialogFixture& f) {
                     // 8Kbps is the first entry, position 0, so this case also shows that a stored
                     // 0 counts as a real choice. Normal is position 0 of the quality list, ahead
                     // of High at 1.
                     f.Choose(f.dialog->BitrateValue, "8Kbps");
                     f.Choose(f.dialog->QualityValue, "Normal");
                     f.ClickMode(1);
                   },
                   {BE_MP3_MODE_JSTEREO, 8, 224, LQP_NORMAL, 0, 7},
                   {1, 0, 0, 0, 0, 11, 11}},
        ChoiceCase{"LowStereo",
                   [](DialogFixture& f) {
                     // The bitrate is left alone, so the record gets the list's starting entry,
                     // 128Kbps at position 11, and not the 96 it held before.
                     f.Choose(f.dialog->QualityValue, "Low");
                     f.ClickMode(0);
                   },
                   {BE_MP3_MODE_STEREO, 128, 224, LQP_LOW, 0, 7},
                   {0, 11, 2, 0, 0, 11, 11}},
        ChoiceCase{"VoiceVbr",
                   [](DialogFixture& f) {
                     // With the VBR controls untouched, both limits stand at position 11, which
                     // gives 128 to 128, and the slider's 0 replaces the earlier 7. Voice is
                     // position 3 of the quality list.
                     f.Choose(f.dialog->QualityValue, "Voice");
                     f.Choose(f.dialog->EncodeType, "VBR");
                   },
                   {BE_MP3_MODE_STEREO, 128, 128, LQP_VOICE, kRecordTrue, 0},
                   {0, 11, 3, 1, 0, 11, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The ways a showing ends.

struct EndingCase {
  const char* name;
  // Ends a showing that already has a typed folder and a changed bitrate, so there is something to
  // write or to discard.
  std::function<void(DialogFixture&)> end;
  bool accepted;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }


// Opens a new dialog for each ending, so neither a stored value nor a result from one case can
// carry over into the next.
class EndingAShowing : public DialogFixture, public ::testing::WithParamInterface<EndingCase> {};

// Makes the same two edits each time and lets only the ending differ. Accepted endings must put
// 192 into the template, the row and the store; rejected ones must leave 96, the old path and no
// stored value.
TEST_P(EndingAShowing, GivesItsResultAndWritesOnlyOnOk) {
  const EndingCase& c = GetParam();
  CreateDialog();
  settingsTemplate = EarlierVbrSettings();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeDestination("/music/out"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->BitrateValue, "192Kbps"));
  c.end(*this);
  ProcessEvents();

  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
  ApplyToSelectedRows();
  EXPECT_EQ(settingsTemplate.dwBitrate, c.accepted ? 192u : 96u);
  EXPECT_EQ(rows[0].settings.dwBitrate, c.accepted ? 192u : 96u);
  EXPECT_EQ(rows[0].resultPath, c.accepted ? "/music/out/a.mp3" : "/music/in/a.mp3");
  // The key itself exists in both cases. After a rejected showing the value must be absent, not
  // merely unchanged, as nothing was stored beforehand.
  EXPECT_EQ(Stored("Bitrate"), c.accepted ? std::optional<quint32>(13) : std::nullopt);
  // Plain and Shift Enter confirm without opening the folder browser; in the folder edit it takes
  // Ctrl with Enter to do that.
  EXPECT_EQ(prompts->count("browseFolder"), 0);
  EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndingAShowing,
    ::testing::Values(
        EndingCase{"OkButton", [](DialogFixture& f) { f.ClickOk(); }, true},
        EndingCase{"CancelButton", [](DialogFixture& f) { f.ClickCancel(); }, false},
        EndingCase{"EnterOnTheCancelButton",
                   [](DialogFixture& f) {
                     // Enter belongs to the form and means OK wherever the focus is, even on
                     // Cancel. Space is the key that presses the focused button, as the next case
                     // shows.
                     f.dialog->Button2->setFocus();
                     QTest::keyClick(f.dialog->Button2, Qt::Key_Return);
                   },
                   true},
        EndingCase{"SpaceOnTheCancelButton",
                   [](DialogFixture& f) {
                     f.dialog->Button2->setFocus();
                     QTest::keyClick(f.dialog->Button2, Qt::Key_Space);
                   },
                   false},
        EndingCase{"KeypadEnterInAList",
                   [](DialogFixture& f) {
                     // The keypad's key arrives as Key_Enter with the keypad modifier, not as
                     // Key_Return, so it needs a case of its own.
                     QTest::keyClick(f.dialog->BitrateValue, Qt::Key_Enter, Qt::KeypadModifier);
                   },
                   true},
        EndingCase{"ShiftEnterInAList",
                   [](DialogFixture& f) {
                     QTest::keyClick(f.dialog->QualityValue, Qt::Key_Return, Qt::ShiftModifier);
                   },
                   true},
        EndingCase{"EnterInTheFolderEdit",
                   [](DialogFixture& f) {
                     // Without Ctrl, Enter in this edit only confirms, and the typed folder
                     // reaches the row.
                     QTest::keyClick(f.dialog->DestinationDirectory, Qt::Key_Return);
                   },
                   true},
        EndingCase{"EnterOnTheDialogItself",
                   [](DialogFixture& f) { QTest::keyClick(f.dialog.get(), Qt::Key_Return); }, true},
        EndingCase{"EscapeInTheFolderEdit",
                   [](DialogFixture& f) {
                     // Escape discards the typed folder along with the other edits; the row keeps
                     // its path in /music/in.
                     QTest::keyClick(f.dialog->DestinationDirectory, Qt::Key_Escape);
                   },
                   false},
        EndingCase{"EscapeOnTheOkButton",
                   [](DialogFixture& f) {
                     // Counterpart of Enter on Cancel: Escape rejects even while OK has the focus.
                     f.dialog->Button1->setFocus();
                     QTest::keyClick(f.dialog->Button1, Qt::Key_Escape);
                   },
                   false},
        EndingCase{"CloseBox", [](DialogFixture& f) { f.dialog->close(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The modal showing the main window uses, ended from inside its own event loop.
TEST_F(PropertiesDialog, ModalShowingReturnsTheResultOfItsEnding) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  // exec blocks until the dialog closes, so the input has to be queued beforehand. The zero timer
  // fires once exec runs its event loop, and the dialog as context object cancels it if the dialog
  // is destroyed first.
  QTimer::singleShot(0, dialog.get(), [this] {
    Choose(dialog->BitrateValue, "224Kbps");
    QTest::keyClick(dialog->Button2, Qt::Key_Return);
  });
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
  EXPECT_EQ(settingsTemplate.dwBitrate, 224u);

  // The same dialog is shown a second time and rejected. The chosen 32Kbps must reach neither the
  // template nor the store, which stay at 224 and its position 14 from the first showing.
  QTimer::singleShot(0, dialog.get(), [this] {
    Choose(dialog->BitrateValue, "32Kbps");
    QTest::keyClick(dialog->BitrateValue, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  EXPECT_EQ(settingsTemplate.dwBitrate, 224u);
  EXPECT_EQ(Stored("Bitrate"), 14u);
}

// ---------------------------------------------------------------------------------------------
// The destination folder.

struct FolderCase {
  const char* name;
  // Typed into the edit as it stands, with no separator added or removed by the test.
  const char* typed;
  const char* resultPath;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }


class DestinationFolderOfTheRows : public DialogFixture, public ::testing::WithParamInterface<FolderCase> {};

// Uses a name with a space in it, and the folder is the only part of the path that may change.
TEST_P(DestinationFolderOfTheRows, MovesTheSelectedRowsKeepingTheirNames) {
  CreateDialog();
  AddRow("Track 1.wav", "/music/in/Track 1.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeDestination(GetParam().typed));
  ClickOk();
  ApplyToSelectedRows();
  EXPECT_EQ(rows[0].resultPath, GetParam().resultPath);
}

// One or two trailing separators give the same path as none, so the join must put exactly one
// between folder and name. An empty folder gives the same result as the root: /Track 1.mp3.
INSTANTIATE_TEST_SUITE_P(
    Table, DestinationFolderOfTheRows,
    ::testing::Values(FolderCase{"Plain", "/music/out", "/music/out/Track 1.mp3"},
                      FolderCase{"TrailingSeparator", "/music/out/", "/music/out/Track 1.mp3"},
                      FolderCase{"TwoTrailingSeparators", "/music/out//", "/music/out/Track 1.mp3"},
                      FolderCase{"Empty", "", "/Track 1.mp3"},
                      FolderCase{"Root", "/", "/Track 1.mp3"},
                      FolderCase{"Unicode", "/musique/été", "/musique/été/Track 1.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrowseCase {
  const char* name;
  const char* picked;  // the browser's answer; empty: cancelled
  // The row's path after the showing has ended and the choices have been applied.
  const char* destination;
};
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }


// Covers the one key that both confirms and browses, where the order of the two steps decides
// which folder the rows get.
class CtrlEnterInTheFolderEdit : public DialogFixture,
                                 public ::testing::WithParamInterface<BrowseCase> {};

// Enter reaches the form first (OK), then the edit's own handler opens the browser; the showing ends
// with OK once the browser is closed, and the browsed folder is what the rows get.
TEST_P(CtrlEnterInTheFolderEdit, ConfirmsThenBrowsesAndTheRowsGetTheBrowsedFolder) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeDestination("/music/typed"));
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->BitrateValue, "160Kbps"));
  prompts->folderToBrowse = GetParam().picked;
  std::optional<uint32_t> templateWhileBrowsing, storedWhileBrowsing;
  // Runs while the browser is open, inside the key click below. It notes what OK has written by
  // then, because after the showing the order of confirming and browsing could no longer be told.
  prompts->onCall = [&](const RecordingPrompts::Call& call) {
    EXPECT_EQ(call.caption, "/music/typed");  // the browser starts at the folder shown
    templateWhileBrowsing = settingsTemplate.dwBitrate;
    storedWhileBrowsing = Stored("Bitrate");
  };
  // The whole sequence of confirming, browsing and closing happens within this call, so the checks
  // can follow directly.
  QTest::keyClick(dialog->DestinationDirectory, Qt::Key_Return, Qt::ControlModifier);

  EXPECT_EQ(prompts->count("browseFolder"), 1);
  // The choice was already in the template and in the store, as position 12 for 160Kbps, before
  // the browser answered. Cancelling the browser therefore cannot take the confirmation back.
  EXPECT_EQ(templateWhileBrowsing, 160u);
  EXPECT_EQ(storedWhileBrowsing, 12u);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  ApplyToSelectedRows();
  EXPECT_EQ(rows[0].resultPath, GetParam().destination);
}

// The picked folder replaces the typed one. A cancelled browser leaves the typed folder in force,
// and the showing still ends with OK.
INSTANTIATE_TEST_SUITE_P(
    Table, CtrlEnterInTheFolderEdit,
    ::testing::Values(BrowseCase{"FolderPicked", "/picked/folder", "/picked/folder/a.mp3"},
                      BrowseCase{"BrowserCancelled", "", "/music/typed/a.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike Ctrl+Enter, the button only fills the edit: the dialog stays open and nothing is
// confirmed.
TEST_F(PropertiesDialog, FolderButtonPutsTheBrowsedFolderIntoTheEditAndKeepsTheDialogOpen) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  prompts->folderToBrowse = "/picked";
  QTest::mouseClick(dialog->FolderBrowse, Qt::LeftButton);
  EXPECT_EQ(dialog->DestinationDirectory->text(), "/picked");
  // The browser was offered the folder shown at the time, which is the row's own, with its
  // trailing separator.
  EXPECT_EQ(prompts->calls().back().caption, "/music/in/");

  // An empty answer stands for a cancelled browser, which must leave the folder picked before in
  // the edit.
  prompts->folderToBrowse.clear();
  QTest::mouseClick(dialog->FolderBrowse, Qt::LeftButton);
  EXPECT_EQ(dialog->DestinationDirectory->text(), "/picked");
  EXPECT_EQ(prompts->count("browseFolder"), 2);
  EXPECT_TRUE(dialog->isVisible());
  // Still the default, because browsing twice is no confirmation.
  EXPECT_EQ(settingsTemplate.dwBitrate, DefaultSettings.dwBitrate);
}

// ---------------------------------------------------------------------------------------------
// What a showing fills from the selection.

struct SelectionCase {
  const char* name;
  std::vector<JobRow> rows;
  const char* caption;
  const char* destination;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }


// Builds a row with default settings for the table below. The values follow the member order of
// JobRow, so a member added in between would shift them.
JobRow Row(const char* caption, const char* resultPath, bool selected = true) {
  return {caption, resultPath, DefaultSettings, selected};
}

class ShowingForASelection : public DialogFixture,
                             public ::testing::WithParamInterface<SelectionCase> {};

// The rows are put in place before the dialog opens, since caption and folder are filled from the
// selection during the showing.
TEST_P(ShowingForASelection, SetsCaptionAndFolderOfTheFirstSelectedRow) {
  CreateDialog();
  rows = GetParam().rows;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->windowTitle(), GetParam().caption);
  EXPECT_EQ(dialog->DestinationDirectory->text(), GetParam().destination);
}

// With a.wav unselected, the folder comes from b.wav and the count is 2, not 3. A doubled
// separator shrinks to one, and a path without a folder shows the root. The percent sign must come
// through literally and not act as a format. Without a selection, a new dialog keeps its plain
// title and an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowingForASelection,
    ::testing::Values(
        SelectionCase{"OneRow", {Row("Song.wav", "/music/out/Song.mp3")}, "Properties: Song.wav",
                      "/music/out/"},
        SelectionCase{"TwoOfThreeRows",
                      {Row("a.wav", "/first/a.mp3", false), Row("b.wav", "/second/b.mp3"),
                       Row("c.wav", "/third/c.mp3")},
                      "Properties: 2 files",
                      "/second/"},
        SelectionCase{"DoubledSeparator", {Row("a.wav", "/music//a.mp3")}, "Properties: a.wav",
                      "/music/"},
        SelectionCase{"PathWithoutFolder", {Row("a.wav", "a.mp3")}, "Properties: a.wav", "/"},
        SelectionCase{"RowInTheRoot", {Row("a.wav", "/a.mp3")}, "Properties: a.wav", "/"},
        SelectionCase{"PercentInTheName", {Row("100%s.wav", "/x/100%s.mp3")},
                      "Properties: 100%s.wav", "/x/"},
        SelectionCase{"NoSelection", {Row("a.wav", "/music/a.mp3", false)}, "Properties", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A showing without selected rows has nothing to fill caption and folder from, so those of the
// previous showing remain. OK still counts for the template and the store.
TEST_F(PropertiesDialog, ShowingWithoutSelectionKeepsTheLastCaptionAndFolderAndOkStillWrites) {
  CreateDialog();
  AddRow("a.wav", "/music/out/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  ClickCancel();
  rows[0].selected = false;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->windowTitle(), "Properties: a.wav");
  EXPECT_EQ(dialog->DestinationDirectory->text(), "/music/out/");
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->BitrateValue, "48Kbps"));
  ClickOk();
  ApplyToSelectedRows();
  EXPECT_EQ(settingsTemplate.dwBitrate, 48u);
  EXPECT_EQ(Stored("Bitrate"), 5u);
  // The row is no longer selected, so applying passes it by, while the template takes 48 and the
  // store its position 5.
  EXPECT_EQ(rows[0].settings.dwBitrate, EarlierVbrSettings().dwBitrate);
}

// ---------------------------------------------------------------------------------------------
// What a showing restores from the settings store.

TEST_F(PropertiesDialog, StoredVbrOpensOnTheVbrPageAndTheTypeListSwitchesPages) {
  // The values must be stored before opening. Positions 5 and 13 come back as 48Kbps and 192Kbps,
  // and type 1 selects the VBR page.
  CreateDialog();
  Store("EnableVBR", 1);
  Store("MinBitrate", 5);
  Store("MaxBitrate", 13);
  Store("VBRQuality", 3);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->EncodeType->currentIndex(), 1);
  EXPECT_EQ(dialog->MethodsPC->currentWidget(), dialog->VBRTS);
  // Only the tab of the chosen type may be visible; switching the type swaps both the current page
  // and the visible tab.
  EXPECT_TRUE(dialog->VBRTS->isTabVisible());
  EXPECT_FALSE(dialog->CBRTS->isTabVisible());
  EXPECT_EQ(dialog->MinBitrateValue->currentText(), "48Kbps");
  EXPECT_EQ(dialog->MaxBitrateValue->currentText(), "192Kbps");
  EXPECT_EQ(dialog->VBRQuality->value(), 3);

  ASSERT_NO_FATAL_FAILURE(Choose(dialog->EncodeType, "CBR"));
  EXPECT_EQ(dialog->MethodsPC->currentWidget(), dialog->CBRTS);
  EXPECT_TRUE(dialog->CBRTS->isTabVisible());
  EXPECT_FALSE(dialog->VBRTS->isTabVisible());
}

// The hidden page is filled from the store as well. Positions 0 and 16, the two ends of the
// bitrate entries, must already be in the lists when the user switches to VBR.
TEST_F(PropertiesDialog, StoredCbrKeepsTheVbrListsForWhenTheTypeIsSwitched) {
  CreateDialog();
  Store("EnableVBR", 0);
  Store("MinBitrate", 0);
  Store("MaxBitrate", 16);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->MethodsPC->currentWidget(), dialog->CBRTS);
  EXPECT_FALSE(dialog->VBRTS->isTabVisible());
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->EncodeType, "VBR"));
  EXPECT_EQ(dialog->MinBitrateValue->currentText(), "8Kbps");
  EXPECT_EQ(dialog->MaxBitrateValue->currentText(), "320Kbps");
}

struct StoredValueCase {
  const char* name;
  quint32 value;
  // Picks the choice that belongs to the stored name; the two have to be kept in step by hand.
  std::function<int(const DialogChoices&)> read;
  int expected;  // the control's position after the showing
};
// Prints the value too, because names such as MinBitrate occur more than once in the table.
void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.name << "=" << c.value; }


class StoredValueOnShowing : public DialogFixture,
                             public ::testing::WithParamInterface<StoredValueCase> {};

// A hand-edited value outside its list leaves the control at its value; 17 is the limit lists' own.
TEST_P(StoredValueOnShowing, IsTakenOnlyWhenItNamesAnEntryOfItsList) {
  CreateDialog();
  // The showing thus opens on the VBR page, but Bitrate is loaded and checked all the same, as
  // hidden controls are restored too.
  Store("EnableVBR", 1);
  Store(GetParam().name, GetParam().value);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(GetParam().read(dialog->Choices()), GetParam().expected);
  ClickOk();
  // OK writes the control's position back, so a value outside the list is replaced. A stored
  // Bitrate of 17 is shown as 11 and becomes 11 in the key.
  EXPECT_EQ(Stored(GetParam().name), quint32(GetParam().expected));
}

// The ranges differ by list: 17 is rejected for Bitrate but is the empty entry of the limit lists,
// where 18 is the first value out of range. 0xFFFFFFFF would turn into -1 as a signed position and
// must leave the list at 11 instead of clearing it.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValueOnShowing,
    ::testing::Values(
        StoredValueCase{"SMode", 3, [](const DialogChoices& c) { return c.stereoMode; }, 0},
        StoredValueCase{"Bitrate", 17, [](const DialogChoices& c) { return c.bitrate; }, 11},
        StoredValueCase{"Quality", 4, [](const DialogChoices& c) { return c.quality; }, 1},
        StoredValueCase{"VBRQuality", 10, [](const DialogChoices& c) { return c.vbrQuality; }, 0},
        StoredValueCase{"MinBitrate", 18, [](const DialogChoices& c) { return c.minBitrate; }, 11},
        StoredValueCase{"MaxBitrate", 0xFFFFFFFFu,
                        [](const DialogChoices& c) { return c.maxBitrate; }, 11},
        StoredValueCase{"MinBitrate", 17, [](const DialogChoices& c) { return c.minBitrate; }, 17},
        StoredValueCase{"MaxBitrate", 17, [](const DialogChoices& c) { return c.maxBitrate; }, 17},
        StoredValueCase{"SMode", 2, [](const DialogChoices& c) { return c.stereoMode; }, 2},
        StoredValueCase{"VBRQuality", 9, [](const DialogChoices& c) { return c.vbrQuality; }, 9}),
    [](const auto& info) {
      // The value is part of the name because GoogleTest requires unique names, and MinBitrate
      // alone would appear twice.
      return std::string(info.param.name) + "_" + std::to_string(info.param.value);
    });

// A value of the wrong type stops the load there and is reported; the dialog opens with what came
// before it and still shows the selection it was opened for.
TEST_F(PropertiesDialog, StoredValueOfTheWrongTypeIsReportedAndTheRestStays) {
  CreateDialog();
  AddRow("a.wav", "/music/out/a.mp3");
  Store("SMode", 2);
  Store("Bitrate", 13);
  // Text where a number is expected. It sits between values that load before it and values that
  // load after it, which makes the stopping point visible.
  StoreText("Quality", "High");
  Store("EnableVBR", 1);
  Store("MinBitrate", 3);
  ASSERT_NO_FATAL_FAILURE(Open());
  // The report waits in the event loop; until this call the list of failures may still be empty.
  ProcessEvents();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(failures[0]), registry::RegistryError);
  const DialogChoices shown = dialog->Choices();
  EXPECT_EQ(shown.stereoMode, 2);
  EXPECT_EQ(shown.bitrate, 13);
  // From here on the controls stand at their starting positions: quality at 1, the type at CBR
  // despite the stored 1, and the minimum at 11 despite the stored 3.
  EXPECT_EQ(shown.quality, 1);
  EXPECT_EQ(shown.encodeType, 0);
  EXPECT_EQ(shown.minBitrate, 11);
  EXPECT_EQ(dialog->MethodsPC->currentWidget(), dialog->CBRTS);
  EXPECT_EQ(dialog->windowTitle(), "Properties: a.wav");
  EXPECT_EQ(dialog->DestinationDirectory->text(), "/music/out/");
  EXPECT_TRUE(dialog->isVisible());
}

// A missing key is no error for the dialog: it opens, confirms and updates the template without
// reporting a failure.
TEST_F(PropertiesDialog, WithoutTheSettingsKeyOkChangesTheTemplateOnly) {
  CreateDialog(/*withSettingsKey=*/false);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(Choose(dialog->BitrateValue, "256Kbps"));
  ClickOk();
  ProcessEvents();
  EXPECT_EQ(settingsTemplate.dwBitrate, 256u);
  EXPECT_TRUE(failures.empty());
  // OK must not create the key by itself; opening it afterwards still finds nothing.
  EXPECT_FALSE(registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath,
                                   registry::Access::ReadOnly));
  // The controls keep their state for the next showing.
  ASSERT_NO_FATAL_FAILURE(Open());
  // With no key to load from, the second showing has nothing to overwrite the controls with, so
  // the last choice stays.
  EXPECT_EQ(dialog->BitrateValue->currentText(), "256Kbps");
}

// ---------------------------------------------------------------------------------------------
// Where the dialog opens.

TEST_F(PropertiesDialog, FirstShowingIsCentredLaterOnesKeepTheirPlaceOrGoToThePopupPoint) {
  CreateDialog();
  AddRow("a.wav", "/music/a.mp3");
  // The first showing comes from the context menu: centred all the same.
  PlaceDialogAtPopupPoint(*dialog, QPoint(5, 5));
  // The requested point of 5,5 has no effect on the first showing, which goes to the middle of the
  // main window.
  ASSERT_NO_FATAL_FAILURE(Open());
  // The two centres may differ by up to 2 pixels in total, as halving odd sizes rounds them.
  EXPECT_LE((dialog->frameGeometry().center() - mainWindow->frameGeometry().center()).manhattanLength(), 2);
  ClickCancel();

  PlaceDialogAtPopupPoint(*dialog, QPoint(300, 250));
  ASSERT_NO_FATAL_FAILURE(Open());
  // From the second showing on, the requested point is used exactly as given.
  EXPECT_EQ(dialog->pos(), QPoint(300, 250));
  ClickCancel();

  // From the Options menu the dialog opens where it was last.
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->pos(), QPoint(300, 250));
  dialog->move(40, 30);  // the user drags it
  ClickCancel();
  ASSERT_NO_FATAL_FAILURE(Open());
  // A position the user dragged the dialog to replaces the earlier popup point for later showings.
  EXPECT_EQ(dialog->pos(), QPoint(40, 30));
}

// ---------------------------------------------------------------------------------------------
// The form as the language file and the main window reach it.

TEST_F(PropertiesDialog, ComponentsAreReachableByTheirNames) {
  CreateDialog();
  EXPECT_EQ(dialog->objectName(), "Properties");
  EXPECT_EQ(dialog->windowTitle(), "Properties");
  EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
  // 240 of 255 is about 0.941; the tolerance leaves room for rounding when the opacity is stored.
  EXPECT_NEAR(dialog->windowOpacity(), 240.0 / 255.0, 0.01);
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"Label1", "Destination directory:"}, {"FolderBrowse", "..."}, {"GroupBox1", "Config"},
      {"Label3", "Bitrate"},     {"Label4", "Quality"},   {"Label6", "Min.Bitrate"},
      {"Label7", "Max.Bitrate"}, {"Label5", "VBR Quality"}, {"VBRQMax", "Better"},
      {"VBRQMin", "Worse"},      {"StereoMode", "Mode"},
      {"AdjustmentLabel", "Adjustments of the selected files"}, {"Button1", "Ok"},
      {"Button2", "Cancel"}};
  for (const auto& [name, text] : texts) {
    const QObject* component = dialog->findChild<QObject*>(name);
    ASSERT_TRUE(component) << name;
    // A group box keeps its caption in the title property, the labels and buttons in text.
    const QVariant value = component->property(component->inherits("QGroupBox") ? "title" : "text");
    EXPECT_EQ(value.toString(), text) << name;
  }
  // These have no caption in the table above, so only their presence under the name is checked.
  for (const char* name : {"DestinationDirectory", "EncodeType", "MethodsPC", "CBRTS", "VBRTS",
                           "BitrateValue",
                           "QualityValue", "MinBitrateValue", "MaxBitrateValue", "VBRQuality"})
    EXPECT_TRUE(dialog->findChild<QWidget*>(name)) << name;
  // The captions are looked up through the index of each page, so the check does not depend on the
  // order of the tabs.
  for (const auto& [page, caption] : {std::pair{dialog->CBRTS, "CBR"}, std::pair{dialog->VBRTS, "VBR"}})
    EXPECT_EQ(dialog->MethodsPC->tabText(dialog->MethodsPC->indexOf(page)), caption);
}

// ---------------------------------------------------------------------------------------------
// The library choices: the folder tree, the file-name pattern and skipping what is up to date.

TEST_F(PropertiesDialog, LibraryChoicesStartOffAndOkLeavesAKeyWithoutThemAsItWas) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->KeepTreeCheckBox->text(), "Keep folder structure");
  EXPECT_EQ(dialog->NamePatternLabel->text(), "File names");
  EXPECT_EQ(dialog->SkipUpToDateCheckBox->text(), "Skip files that are up to date");
  EXPECT_EQ(dialog->MirrorCleanCheckBox->text(), "Remove MP3 files whose source is gone");
  EXPECT_FALSE(dialog->KeepTreeCheckBox->isChecked());
  EXPECT_EQ(dialog->NamePatternEdit->text(), "");
  EXPECT_FALSE(dialog->SkipUpToDateCheckBox->isChecked());
  EXPECT_FALSE(dialog->MirrorCleanCheckBox->isChecked());
  // The described controls keep their places: the destination first, the buttons last.
  EXPECT_LT(dialog->DestinationDirectory->y(), dialog->GroupBox1->y());
  EXPECT_LT(dialog->GroupBox1->y(), dialog->Button1->y());
  ClickOk();
  ProcessEvents();
  EXPECT_EQ(Stored("KeepTree"), std::nullopt);
  EXPECT_EQ(ReadTextSetting(settings::NamePattern), std::nullopt);
  EXPECT_EQ(Stored("SkipUpToDate"), std::nullopt);
  EXPECT_EQ(Stored("MirrorClean"), std::nullopt);
  ApplyToSelectedRows();
  // OK with an untouched folder gives the row the path it already had, since the edit showed
  // /music/in/.
  EXPECT_EQ(rows[0].resultPath, "/music/in/a.mp3");
  EXPECT_TRUE(failures.empty());
}

// Beside the pattern the dialog says what a pattern does and which placeholders there are, in a
// field that shows a typical pattern whole; Tab walks the controls in the order the form reads.
TEST_F(PropertiesDialog, ThePatternFieldExplainsItselfAndTabFollowsTheLayout) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(dialog->NamePatternHint->text().contains("replaces the folder structure"));
  for (const char* placeholder : {"<artist>", "<albumartist>", "<album>", "<title>", "<track>", "<disc>", "<year>",
                                  "<genre>", "<filename>", "<folder>"})
    EXPECT_TRUE(dialog->NamePatternHint->text().contains(placeholder)) << placeholder;
  EXPECT_TRUE(dialog->NamePatternHint->isVisible());
  // Measured in the edit's own font, so the check holds whatever font the platform picks.
  EXPECT_GE(dialog->NamePatternEdit->width(),
            dialog->NamePatternEdit->fontMetrics().horizontalAdvance("<albumartist>/<album>/<track> - <title>"));
  EXPECT_EQ(dialog->SafeNamesCheckBox->text(), "Safe names");

  // The walk, among the controls a user reaches on the CBR page.
  const QList<QWidget*> expected = {dialog->DestinationDirectory, dialog->FolderBrowse, dialog->KeepTreeCheckBox,
                                    dialog->EncodeType,           dialog->BitrateValue, dialog->QualityValue,
                                    dialog->NamePatternEdit,      dialog->SafeNamesCheckBox,
                                    dialog->SkipUpToDateCheckBox, dialog->Button1,      dialog->Button2};
  QList<QWidget*> walked;
  // The focus chain is a ring, so the walk ends when it is back at the first control. Controls
  // outside the expected list, such as those on the hidden VBR page, are passed over and their
  // place in the chain is not checked.
  for (QWidget* w = dialog->DestinationDirectory->nextInFocusChain(); w != dialog->DestinationDirectory;
       w = w->nextInFocusChain())
    if (expected.contains(w)) walked << w;
  // The loop starts behind the first control and stops before it, so it is added here. The
  // comparison then covers the order as well as the presence of each control.
  walked.prepend(dialog->DestinationDirectory);
  EXPECT_EQ(walked, expected);
  ClickCancel();
}

// Goes through three states: turned on and stored, restored over changed controls, and turned off
// again.
TEST_F(PropertiesDialog, LibraryChoicesAreStoredOnOkAndComeBackOnTheNextShowing) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  QTest::mouseClick(dialog->KeepTreeCheckBox, Qt::LeftButton);
  QTest::mouseClick(dialog->SkipUpToDateCheckBox, Qt::LeftButton);
  QTest::mouseClick(dialog->MirrorCleanCheckBox, Qt::LeftButton);
  // The pattern is typed as keys, so the edit is given the focus first.
  dialog->NamePatternEdit->setFocus();
  QTest::keyClicks(dialog->NamePatternEdit, "<artist>/<track> <title>");
  const DialogChoices chosen = dialog->Choices();
  EXPECT_TRUE(chosen.keepTree);
  EXPECT_TRUE(chosen.skipUpToDate);
  EXPECT_TRUE(chosen.mirrorClean);
  EXPECT_EQ(chosen.namePattern, "<artist>/<track> <title>");
  ClickOk();
  ProcessEvents();
  EXPECT_EQ(Stored("KeepTree"), 1u);
  EXPECT_EQ(ReadTextSetting(settings::NamePattern), "<artist>/<track> <title>");
  EXPECT_EQ(Stored("SkipUpToDate"), 1u);
  EXPECT_EQ(Stored("MirrorClean"), 1u);

  // Changed controls go back to the stored values when the dialog shows again.
  dialog->KeepTreeCheckBox->setChecked(false);
  dialog->NamePatternEdit->clear();
  dialog->SkipUpToDateCheckBox->setChecked(false);
  dialog->MirrorCleanCheckBox->setChecked(false);
  // The changes made just before were never confirmed. The new showing reads the key again and
  // must override them.
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(dialog->KeepTreeCheckBox->isChecked());
  EXPECT_EQ(dialog->NamePatternEdit->text(), "<artist>/<track> <title>");
  EXPECT_TRUE(dialog->SkipUpToDateCheckBox->isChecked());
  EXPECT_TRUE(dialog->MirrorCleanCheckBox->isChecked());

  // Turned off again, a stored choice is written as off.
  QTest::mouseClick(dialog->KeepTreeCheckBox, Qt::LeftButton);
  QTest::mouseClick(dialog->SkipUpToDateCheckBox, Qt::LeftButton);
  QTest::mouseClick(dialog->MirrorCleanCheckBox, Qt::LeftButton);
  dialog->NamePatternEdit->clear();
  ClickOk();
  ProcessEvents();
  EXPECT_EQ(Stored("KeepTree"), 0u);
  // The emptied pattern is stored as empty text, not removed; a removed value would read as
  // nullopt.
  EXPECT_EQ(ReadTextSetting(settings::NamePattern), "");
  EXPECT_EQ(Stored("SkipUpToDate"), 0u);
  EXPECT_EQ(Stored("MirrorClean"), 0u);
  EXPECT_TRUE(failures.empty());
}

// "Lossy sources": encode again (as a key without the value reads), copy MP3 files, or leave out.
TEST_F(PropertiesDialog, TheLossySourcesChoiceIsStoredOnOkOnlyOverAValueOrWhenNotEncode) {
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->LossySourcesGroup->title(), "Lossy sources");
  // The index of each button is the number stored for it: 0 encodes again, 1 copies, 2 leaves out.
  // The loop below relies on this.
  QRadioButton* const buttons[] = {dialog->LossyEncodeButton, dialog->LossyCopyButton, dialog->LossySkipButton};
  EXPECT_EQ(buttons[0]->text(), "Encode again");
  EXPECT_EQ(buttons[1]->text(), "Copy MP3 files as they are");
  EXPECT_EQ(buttons[2]->text(), "Leave out");
  EXPECT_TRUE(buttons[0]->isChecked());
  ClickOk();
  ProcessEvents();
  // Encode again is the default, so confirming it over a key without the value writes nothing.
  EXPECT_EQ(Stored("LossySources"), std::nullopt);
  // The default, 0, comes last on purpose of the check: by then a value is stored, so 0 has to be
  // written over it, unlike in the first showing.
  for (const quint32 chosen : {2u, 1u, 0u}) {
    SCOPED_TRACE(chosen);
    ASSERT_NO_FATAL_FAILURE(Open());
    QTest::mouseClick(buttons[chosen], Qt::LeftButton);
    EXPECT_EQ(dialog->Choices().lossySources, int(chosen));
    ClickOk();
    ProcessEvents();
    EXPECT_EQ(Stored("LossySources"), chosen);
    // Moves the choice to another button, for example from 2 to 0, so that the next check passes
    // only if the showing really reloads the stored one.
    buttons[(chosen + 1) % 3]->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(buttons[chosen]->isChecked());  // the stored choice comes back on the next showing
  }
  EXPECT_TRUE(failures.empty());
}

// A choice left at its default leaves a key that never had it as it was, and is written over a
// value stored before.
TEST_F(PropertiesDialog, LibraryChoicesAtTheirDefaultsAreStoredOnlyOverAStoredValue) {
  struct Case {
    const char* name;
    quint32 other;      // a value the dialog shows as not the default
    quint32 byDefault;  // what OK stores over it with the control at its default
  };
  // FolderCovers is the one whose default is on, so its other value is 0 and OK stores 1. A new
  // library choice needs an entry here and a line below that sets its control to the default.
  const Case cases[] = {{"KeepTree", 1, 0},     {"SkipUpToDate", 1, 0}, {"SafeNames", 1, 0}, {"FolderCovers", 0, 1},
                        {"CoverMax", 500, 0},  {"LossySources", 2, 0}, {"MirrorClean", 1, 0}};
  // Kept apart from the numbers because they are read and written as text.
  const StoredSetting* const texts[] = {&settings::NamePattern, &settings::CopyFiles};
  CreateDialog();
  AddRow("a.wav", "/music/in/a.mp3");
  ASSERT_NO_FATAL_FAILURE(Open());
  // The first OK finds no stored values and leaves the controls at their defaults, so none of the
  // names may appear in the key.
  ClickOk();
  ProcessEvents();
  for (const Case& c : cases) EXPECT_EQ(Stored(c.name), std::nullopt) << c.name;
  for (const StoredSetting* text : texts) EXPECT_EQ(ReadTextSetting(*text), std::nullopt) << text->name;

  // Now each name has a value that is not its default, and the next showing loads them all.
  for (const Case& c : cases) Store(c.name, c.other);
  for (const StoredSetting* text : texts) StoreText(text->name, "*.jpg");
  ASSERT_NO_FATAL_FAILURE(Open());
  // From here each control is put back to its default, so the second OK writes defaults over
  // stored values instead of leaving them out.
  dialog->KeepTreeCheckBox->setChecked(false);
  dialog->SkipUpToDateCheckBox->setChecked(false);
  dialog->SafeNamesCheckBox->setChecked(false);
  dialog->CoversFromFolder->setChecked(true);
  dialog->CoverMaxValue->setValue(0);
  dialog->LossyEncodeButton->setChecked(true);
  dialog->MirrorCleanCheckBox->setChecked(false);
  dialog->NamePatternEdit->clear();
  dialog->CopyFilesEdit->clear();
  ClickOk();
  ProcessEvents();
  for (const Case& c : cases) EXPECT_EQ(Stored(c.name), c.byDefault) << c.name;
  for (const StoredSetting* text : texts) EXPECT_EQ(ReadTextSetting(*text), "") << text->name;
  EXPECT_TRUE(failures.empty());
}

// Mixes stored and absent choices: the stored ones are shown, and the absent one shows as off.
TEST_F(PropertiesDialog, StoredLibraryChoicesAreShownAndCancelStoresNothing) {
  CreateDialog();
  Store("KeepTree", 1);
  StoreText("NamePattern", "<album>/<title>");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(dialog->KeepTreeCheckBox->isChecked());
  EXPECT_EQ(dialog->NamePatternEdit->text(), "<album>/<title>");
  EXPECT_FALSE(dialog->SkipUpToDateCheckBox->isChecked());
  QTest::mouseClick(dialog->SkipUpToDateCheckBox, Qt::LeftButton);
  ClickCancel();
  ProcessEvents();
  // The box was ticked but the showing was cancelled, so the value must still be absent.
  EXPECT_EQ(Stored("SkipUpToDate"), std::nullopt);
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace velmo::test
