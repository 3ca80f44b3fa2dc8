// Small language files applied to forms carrying the real component names.

#include "tests/translation/SyntheticForms.h"
#include "velmo/translation/LanguageDocument.h"
#include "velmo/translation/LanguageFile.h"
#include "velmo/translation/TranslationError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace velmo::test {
namespace {

using Forms = SyntheticMainWindow;

// One language file and what it should do to a fresh window. The name becomes part of the test's
// name, so it must be unique and consist of letters, digits and underscores.
struct Case {
  const char* name;
  const char* xml;
  bool fails;  // the file raises a TranslationError
  // Runs whether or not the file failed, so a failing case can also state what had been applied
  // before the error.
  std::function<void(Forms&)> check;
};

// Must match the labels that the SyntheticMainWindow constructor gives its model, in the same
// order.
const QStringList kEnglishColumns{"Name", "Path", "ResultPath", "Progress", "Bytes", "BPS"};

// Expected values such as "Add files...", "Speed" and "stale" are the defaults of the forms: where
// a check names one, it shows that the file left that property alone.
const Case kCases[] = {
    {"ComponentsAfterStoredVariablesTranslateNoComponent",
     R"(<L Language="fr"><Velmo Caption="Encodeur">
          <XStoredVariables><Speed Value="Vitesse"/></XStoredVariables>
          <Components><A Name="AddFiles" Caption="Ajouter"/></Components>
        </Velmo></L>)",
     false,
     [](Forms& f) {
       // Components is the second child of Velmo here, and a component list counts only as the
       // first child. The stored variables and the Caption on Velmo itself still apply.
       EXPECT_EQ(f.AddFiles->text(), "Add files...");
       EXPECT_EQ(f.windowTitle(), "Encodeur");
       EXPECT_EQ(f.SpeedText, "Vitesse");
     }},
    {"LowerCaseNamesReachComponents",
     R"(<l language="fr"><velmo><Components>
          <X Name="listview1" Hint="Liste des travaux"/>
          <Y name="addfiles" caption="Ajouter"/>
        </Components><xstoredvariables><speed value="Vitesse"/></xstoredvariables></velmo></l>)",
     false,
     [](Forms& f) {
       // Element and attribute names are matched without regard to case, and so is the component's
       // name. The Components marker keeps its capital in this file because that word is matched
       // exactly, as the next case shows.
       EXPECT_EQ(f.LanguageCode, "fr");
       EXPECT_EQ(f.ListView1->toolTip(), "Liste des travaux");
       EXPECT_EQ(f.ListView1->objectName(), "ListView1") << "the name selects, it never renames";
       EXPECT_EQ(f.AddFiles->text(), "Ajouter");
       EXPECT_EQ(f.SpeedText, "Vitesse");
     }},
    {"LowerCaseComponentsMarkerIsIgnored",
     R"(<L><Velmo><components><X Name="AddFiles" Caption="Ajouter"/></components></Velmo></L>)",
     false, [](Forms& f) { EXPECT_EQ(f.AddFiles->text(), "Add files..."); }},
    {"ThreeColumnItemsChangeTheFirstThreeColumns",
     R"(<L><Velmo><Components><V Name="ListView1"><Columns Type="Collection"><Items>
          <C Caption="Nom"/><C Caption="Dossier"/><C Caption="Destination"/>
        </Items></Columns></V></Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // Items go to columns by position, item 0 to column 0 and so on. After three items the
       // columns 3 to 5 keep their English captions.
       EXPECT_EQ(f.ColumnCaptions(), QStringList({"Nom", "Dossier", "Destination", "Progress",
                                                  "Bytes", "BPS"}));
     }},
    {"EightColumnItemsChangeAllSixColumns",
     R"(<L><Velmo><Components><V Name="ListView1"><Columns Type="Collection"><Items>
          <C Caption="1"/><C Caption="2"/><C Caption="3"/><C Caption="4"/>
          <C Caption="5"/><C Caption="6"/><C Caption="7"/><C Caption="8"/>
        </Items></Columns></V></Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // Items 7 and 8 have no column to go to. They are dropped without an error, and the model
       // does not grow.
       EXPECT_EQ(f.ColumnCaptions(), QStringList({"1", "2", "3", "4", "5", "6"}));
       EXPECT_EQ(f.JobList->columnCount(), 6);
     }},
    {"ColumnItemsTakeWidths",
     R"(<L><Velmo><Components><V Name="ListView1"><Columns Type="Collection"><Items>
          <C Caption="Nom" Width="140"/><C Width="61" MinWidth="3"/>
        </Items></Columns></V></Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // The second item has a width but no caption, so only the width changes and "Path" stays.
       // Its MinWidth raises no error.
       EXPECT_EQ(f.ListView1->columnWidth(0), 140);
       EXPECT_EQ(f.ListView1->columnWidth(1), 61);
       EXPECT_EQ(f.ColumnCaptions().at(1), "Path");
     }},
    {"ColumnWidthThatIsNoNumberFails",
     R"(<L><Velmo><Components><V Name="ListView1"><Columns Type="Collection"><Items>
          <C Caption="Nom"/><C Width="wide"/>
        </Items></Columns></V></Components></Velmo></L>)",
     true, [](Forms& f) { EXPECT_EQ(f.ColumnCaptions().at(0), "Nom"); }},
    {"NoStoredVariablesEmptiesTheFourPrefixes",
     R"(<L Language="fr"><Velmo><Components><A Name="AddFiles" Caption="Ajouter"/></Components>
        </Velmo></L>)",
     false,
     [](Forms& f) {
       // A Velmo element without XStoredVariables clears all four texts instead of keeping the
       // English ones. ScanningText starts as "stale" and the others with their English words, so
       // each empty string here was written by the run.
       EXPECT_EQ(f.SpeedText, "");
       EXPECT_EQ(f.ElapsedText, "");
       EXPECT_EQ(f.EstimatedText, "");
       EXPECT_EQ(f.ScanningText, "");
     }},
    {"StoredVariablesByNameFirstOneWins",
     R"(<L><Velmo><XStoredVariables>
          <speed value="Vitesse"/><SPEED Value="second"/>
          <ElapsedTime Value="Temps écoulé"/><EstimatedTime Value="Temps estimé"/>
          <ScanningDirInfoLocale Value="Analyse"/>
        </XStoredVariables></Velmo></L>)",
     false,
     [](Forms& f) {
       // Both "speed" and "SPEED" match, and the first one in the file is taken. Repeated
       // attributes on a component work the other way round: there the last one stands.
       EXPECT_EQ(f.SpeedText, "Vitesse");
       // The element names differ from the members they fill: ElapsedTime goes to ElapsedText,
       // EstimatedTime to EstimatedText and ScanningDirInfoLocale to ScanningText.
       EXPECT_EQ(f.ElapsedText, "Temps écoulé");
       EXPECT_EQ(f.EstimatedText, "Temps estimé");
       EXPECT_EQ(f.ScanningText, "Analyse");
     }},
    {"CaptionOnVelmoReplacesTheWindowTitle",
     R"(<L><Velmo Caption="Encodeur MP3"/></L>)", false,
     [](Forms& f) { EXPECT_EQ(f.windowTitle(), "Encodeur MP3"); }},
    {"KindsOfObjectsTakeTheirCaptionsAndHints",
     R"(<L><Velmo><Components>
          <A Name="EncodeAction" Caption="Encoder" Hint="Lancer l'encodage" Enabled="False"/>
          <M Name="File1" Caption="Fichier"/>
          <C Name="DeleteSourceCheckbox" Caption="Supprimer" Checked="true"/>
          <T Name="ToolBar3" Caption="Menu"/>
        </Components></Velmo>
        <PropertiesPopup Caption="Propriétés"><Components>
          <G Name="GroupBox1" Caption="Configuration"/>
          <R Name="StereoMode" Caption="Canaux"/>
          <P Name="VBRTS" Caption="Variable"/>
          <B Name="Button2" Caption="Annuler" Hint="Fermer"/>
          <S Name="FolderBrowse" Caption="…"/>
          <E Name="EncodeType" CurrentIndex="1"/>
        </Components></PropertiesPopup></L>)",
     false,
     [](Forms& f) {
       // The Name attribute picks the object; the element's own name (A, M, C) plays no part. What
       // Caption sets depends on the kind of object: text for an action, title for a menu or group
       // box, window title for a tool bar.
       EXPECT_EQ(f.EncodeAction->text(), "Encoder");
       EXPECT_EQ(f.EncodeAction->toolTip(), "Lancer l'encodage");
       // Booleans are taken in different letter cases: "False" here and "true" for the check box
       // below.
       EXPECT_FALSE(f.EncodeAction->isEnabled());
       EXPECT_EQ(f.File1->title(), "Fichier");
       // The tool bar button of the menu uses this action, so it has to follow the title.
       EXPECT_EQ(f.File1->menuAction()->text(), "Fichier");
       EXPECT_EQ(f.DeleteSourceCheckbox->text(), "Supprimer");
       EXPECT_TRUE(f.DeleteSourceCheckbox->isChecked());
       EXPECT_EQ(f.ToolBar3->windowTitle(), "Menu");
       auto& d = *f.Properties;
       EXPECT_EQ(d.windowTitle(), "Propriétés");
       EXPECT_EQ(d.GroupBox1->title(), "Configuration");
       EXPECT_EQ(d.StereoMode->title(), "Canaux");
       // A page is a plain QWidget without a caption of its own, so the text goes to its tab.
       // VBRTS is tab 1, and tab 0 must stay as it was.
       EXPECT_EQ(d.MethodsPC->tabText(1), "Variable");
       EXPECT_EQ(d.MethodsPC->tabText(0), "CBR");
       EXPECT_EQ(d.Button2->text(), "Annuler");
       EXPECT_EQ(d.Button2->toolTip(), "Fermer");
       EXPECT_EQ(d.FolderBrowse->text(), "…");
       // A combo box filled with items starts at index 0, so 1 can only come from the file.
       EXPECT_EQ(d.EncodeType->currentIndex(), 1);
     }},
    {"ComponentsAtAnyDepthAndNestedComponentLists",
     R"(<L><Velmo><Components>
          <P Name="DirPanel"><Components><L Name="DirPanelName" Caption=" Dossiers"/></Components></P>
          <H Name="About1" Caption="À propos..."/>
        </Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // The label is listed in a Components element inside the one for DirPanel. The leading
       // space of the caption is kept.
       EXPECT_EQ(f.DirPanelName->text(), " Dossiers");
       // About1 belongs to the help menu object and not to the window class, yet the main window's
       // list reaches it.
       EXPECT_EQ(f.Help->About1->text(), "À propos...");
     }},
    {"MainWindowListDoesNotReachTheDialogsControls",
     R"(<L><Velmo><Components><B Name="Button2" Caption="Annuler"/></Components></Velmo></L>)",
     false, [](Forms& f) { EXPECT_EQ(f.Properties->Button2->text(), "Cancel"); }},
    {"OnlyTheFirstChildIsExamined",
     R"(<L><Velmo><Components><A Name="AddFiles" Caption="Ajouter"/></Components>
          <Components><A Name="EncodeAction" Caption="Encoder"/></Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // Two Components elements stand side by side, and only the first is read. The second is
       // passed over without an error.
       EXPECT_EQ(f.AddFiles->text(), "Ajouter");
       EXPECT_EQ(f.EncodeAction->text(), "Encode");
     }},
    {"AttributesApplyInDocumentOrder",
     R"(<L><Velmo><Components><A Name="AddFiles" Caption="1" caption="2" CAPTION="3" cAPTION="4"
          CaPtIoN="5" caPTion="6" capTION="7" CAPtion="8"/></Components></Velmo></L>)",
     false, [](Forms& f) { EXPECT_EQ(f.AddFiles->text(), "8"); }},
    {"ValuesAreDecodedFromUtf8",
     R"(<?xml version="1.0" encoding="UTF-8"?>
        <L><Velmo><Components><A Name="AddFiles" Caption="Été – größer 日本 😀 &amp; &#233;"/>
        </Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // Covers accented letters, a character outside the basic plane (two UTF-16 units in a
       // QString), the named entity for "&" and the numeric reference 233, which is "é".
       EXPECT_EQ(f.AddFiles->text(), QString::fromUtf8("Été – größer 日本 😀 & é"));
     }},
    {"UnknownAttributesAndNamesAreSkipped",
     R"(<L><Velmo Tag="3" Width="wide"><Components>
          <A Name="NoSuchComponent" Caption="x"/>
          <B Caption="no name"/>
          <C Name="" Caption="empty name"/>
          <D Name="DirPanelName" Tag="7" Foo="bar" Height="x"/>
          <E Name="AddFiles" Caption="Ajouter"/>
        </Components></Velmo></L>)",
     false,
     [](Forms& f) {
       // The last element is still applied, so none of the earlier ones stopped the run: an
       // unknown name, a missing name, an empty name and unknown attributes. Width="wide" on Velmo
       // and Height="x" on a label are skipped too, whereas a column item with Width="wide" fails.
       EXPECT_EQ(f.AddFiles->text(), "Ajouter");
       EXPECT_EQ(f.DirPanelName->text(), " Directory panel");
     }},
    {"NoLanguageAttributeMeansEnglish",
     R"(<L><Velmo Caption="Encodeur"/></L>)", false,
     [](Forms& f) {
       // LanguageCode starts empty, so "en" was written by the run. The missing attribute does not
       // keep the captions from being applied.
       EXPECT_EQ(f.LanguageCode, "en");
       EXPECT_EQ(f.windowTitle(), "Encodeur");
     }},
    {"LanguageCodeIsCopiedUnchanged",
     R"(<L Language=" pt-BR&amp;x "/>)", false,
     [](Forms& f) { EXPECT_EQ(f.LanguageCode, " pt-BR&x "); }},
    {"NoVelmoElementLeavesTheMainWindowAndPrefixes",
     R"(<L Language="fr"><PropertiesPopup><Components><B Name="Button2" Caption="Annuler"/>
        </Components></PropertiesPopup></L>)",
     false,
     [](Forms& f) {
       // Without a Velmo element the four texts stay as they are, unlike a Velmo element without
       // stored variables, which empties them.
       EXPECT_EQ(f.LanguageCode, "fr");
       EXPECT_EQ(f.SpeedText, "Speed");
       EXPECT_EQ(f.ScanningText, "stale");
       EXPECT_EQ(f.windowTitle(), "CV MP3 Encoder v0.2.11 beta");
       EXPECT_EQ(f.Properties->Button2->text(), "Annuler");
       // The rebuild is requested once even though nothing in the main window changed.
       EXPECT_EQ(f.menuToolBarRebuilds, 1);
     }},
    {"NoPropertiesPopupElementLeavesTheDialog",
     R"(<L><Velmo><Components><A Name="AddFiles" Caption="Ajouter"/></Components></Velmo></L>)",
     false,
     [](Forms& f) {
       EXPECT_EQ(f.AddFiles->text(), "Ajouter");
       EXPECT_EQ(f.Properties->windowTitle(), "Properties");
       // One rebuild for the whole file, with or without a PropertiesPopup element.
       EXPECT_EQ(f.menuToolBarRebuilds, 1);
     }},
    {"VariableWithoutValueIsEmpty",
     R"(<L><Velmo><XStoredVariables><Speed/><ElapsedTime Value="Temps écoulé"/></XStoredVariables>
        </Velmo></L>)",
     false,
     [](Forms& f) {
       // The variable is present but has no Value, so its text becomes empty. The variable after
       // it is still read.
       EXPECT_EQ(f.SpeedText, "");
       EXPECT_EQ(f.ElapsedText, "Temps écoulé");
     }},
    {"UnconvertibleValueStopsTheTranslationThere",
     R"(<L Language="fr"><Velmo><Components>
          <A Name="AddFiles" Caption="Ajouter"/>
          <B Name="StopEncoding" Enabled="peut-être"/>
          <C Name="EncodeAction" Caption="Encoder"/>
        </Components><XStoredVariables><Speed Value="Vitesse"/></XStoredVariables></Velmo>
        <PropertiesPopup Caption="Propriétés"/></L>)",
     true,
     [](Forms& f) {
       // Changes made before the bad value stay; nothing is rolled back. The language code and
       // AddFiles come before the failing StopEncoding element, so they are changed.
       EXPECT_EQ(f.LanguageCode, "fr");
       EXPECT_EQ(f.AddFiles->text(), "Ajouter");
       EXPECT_EQ(f.EncodeAction->text(), "Encode");
       // Everything after the failure is untouched: SpeedText is neither translated nor emptied,
       // the dialog keeps its title and no rebuild is requested.
       EXPECT_EQ(f.SpeedText, "Speed");
       EXPECT_EQ(f.Properties->windowTitle(), "Properties");
       EXPECT_EQ(f.menuToolBarRebuilds, 0);
     }},
    {"ItemListOfADropDownListIsAnObjectProperty",
     R"(<L><PropertiesPopup><Components><E Name="EncodeType" Items="CBR,VBR"/></Components>
        </PropertiesPopup></L>)",
     true, [](Forms& f) { EXPECT_EQ(f.Properties->EncodeType->itemText(0), "CBR"); }},
    {"ItemListOfARadioGroupIsAnObjectProperty",
     R"(<L><PropertiesPopup><Components><R Name="StereoMode" Caption="Canaux" Items="x"/>
        </Components></PropertiesPopup></L>)",
     true, [](Forms& f) { EXPECT_EQ(f.Properties->StereoMode->title(), "Canaux"); }},
    {"CollectionTheObjectLacksFails",
     R"(<L><Velmo><Components><A Name="AddFiles"><Columns Type="Collection"><I><C Caption="x"/></I>
        </Columns></A></Components></Velmo></L>)",
     true, [](Forms& f) { EXPECT_EQ(f.AddFiles->text(), "Add files..."); }},
    {"CollectionMarkerIsMatchedExactly",
     R"(<L><Velmo><Components><V Name="ListView1"><Columns Type="collection"><I><C Caption="x"/></I>
        </Columns></V></Components></Velmo></L>)",
     false, [](Forms& f) { EXPECT_EQ(f.ColumnCaptions(), kEnglishColumns); }},
};

// GoogleTest finds this through the namespace of Case and prints the name in messages instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LanguageFileCase : public ::testing::TestWithParam<Case> {};

// Writes the case's XML to a temporary file, applies it to new forms and notes whether it threw.
// The check then runs in either event, so partial changes are tested as well.
TEST_P(LanguageFileCase, AppliesAsFarAsTheFileGoes) {
  const Case& c = GetParam();
  Forms forms;
  QTemporaryDir dir;
  const QString path = dir.filePath("language.xml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(c.xml);
  // Closing writes out buffered bytes before ApplyLanguageFileAt() opens the same path.
  file.close();

  bool failed = false;
  try {
    ApplyLanguageFileAt(path, forms.Targets());
  } catch (const TranslationError&) {
    // Only a TranslationError counts as the expected failure. Any other exception leaves the test
    // body and fails the test.
    failed = true;
  }
  EXPECT_EQ(failed, c.fails);
  c.check(forms);
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageFileCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A path with nothing there and a path that is a folder are treated alike: no exception, and no
// change besides the language code.
TEST(LanguageFile, MissingFileLeavesEverythingAndMeansEnglish) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xml"));
  for (const QString& path : {dir.filePath("language.xml"), dir.filePath("folder.xml")}) {
    Forms forms;
    // Set beforehand so that "en" below is seen to replace an earlier language and not just an
    // empty string.
    forms.LanguageCode = "fr";
    ApplyLanguageFileAt(path, forms.Targets());
    EXPECT_EQ(forms.LanguageCode, "en") << path.toStdString();
    EXPECT_EQ(forms.SpeedText, "Speed");
    EXPECT_EQ(forms.ScanningText, "stale");
    EXPECT_EQ(forms.menuToolBarRebuilds, 0);
    EXPECT_EQ(forms.ColumnCaptions(), kEnglishColumns);
  }
}

TEST(LanguageFile, MalformedFileChangesNothingButTheLanguageCode) {
  QTemporaryDir dir;
  const QString path = dir.filePath("language.xml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The Velmo element is never closed, so the text is not well-formed XML although its beginning
  // could be read.
  file.write(R"(<L Language="fr"><Velmo Caption="Encodeur"></L>)");
  file.close();
  Forms forms;
  EXPECT_THROW(ApplyLanguageFileAt(path, forms.Targets()), TranslationError);
  // "en" and not the "fr" of the root element: no value of a file that fails to parse is used, not
  // even one that stands before the error. The code is set although the call throws.
  EXPECT_EQ(forms.LanguageCode, "en");
  EXPECT_EQ(forms.windowTitle(), "CV MP3 Encoder v0.2.11 beta");
  EXPECT_EQ(forms.SpeedText, "Speed");
}

// Elements nested n levels deep, the outermost a language file's root.
QByteArray Nested(int levels) {
  // The root counts as a level, so Nested(64) is the root with 63 E elements inside one another.
  // Give at least 1.
  return QByteArray("<L>").repeated(1) + QByteArray("<E>").repeated(levels - 1) +
         QByteArray("</E>").repeated(levels - 1) + "</L>";
}

// Returns the message of the refusal, or an empty string when the text was accepted, so both
// outcomes can be compared in one line.
QString RefusalOf(const QByteArray& xml) {
  try {
    LanguageDocument::Parse(xml, "lang.xml");
  } catch (const TranslationError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// A language file is a few KB a few levels deep: one that nests deeper or is far larger is refused
// before any tree is built of it.
TEST(LanguageDocument, BoundsOfDepthAndSize) {
  // The bound is inclusive: 64 levels pass and 65 do not.
  EXPECT_EQ(RefusalOf(Nested(64)), "");
  EXPECT_EQ(RefusalOf(Nested(65)), "The language file lang.xml nests its elements deeper than 64 levels");
  // The size is judged before the text is parsed.
  QByteArray big = "<L Caption=\"" + QByteArray(kMaxLanguageFileBytes, 'x') + "\"/>";
  // The opening part is 12 bytes and the closing part 3, so this text exceeds the limit by 15
  // bytes.
  EXPECT_EQ(RefusalOf(big), "The language file lang.xml is larger than 1 MB");
  // Cutting to the limit less 3 removes the closing part and some of the filler. Adding the 3
  // closing bytes again gives well-formed text of exactly the limit, which is still accepted.
  big.resize(kMaxLanguageFileBytes - 3);
  EXPECT_EQ(RefusalOf(big + "\"/>"), "");
  // Keeps the constant in step with the "1 MB" in the message.
  EXPECT_LE(kMaxLanguageFileBytes, 1024 * 1024);

  QTemporaryDir dir;
  QFile file(dir.filePath("language.xml"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(15 * 1024 * 1024));  // sparse: the test writes nothing of it
  file.close();
  try {
    LanguageDocument::Load(file.fileName());
    // Reached only when Load() did not throw.
    ADD_FAILURE() << "a 15 MB language file was taken";
  } catch (const TranslationError& e) {
    // The message contains the path of the temporary folder, which differs from run to run, so
    // only its end is compared.
    EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith("is larger than 1 MB")) << e.what();
  }
}

}  // namespace
}  // namespace velmo::test
