// The French and German files that installation ships, applied to forms with the real names.

#include "tests/support/TestSupport.h"
#include "tests/translation/SyntheticForms.h"
#include "velmo/translation/FormDump.h"
#include "velmo/translation/LanguageDocument.h"
#include "velmo/translation/LanguageFile.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace velmo::test {
namespace {

// Points to the file in the source tree; the tests here apply it without an installation folder or
// settings key.
QString ShippedFile(const QString& language) {
  return QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(language);
}

// Follows one file through everything it can reach: actions, menus, labels, column captions,
// stored texts, the options dialog and the language code used in the update address.
TEST(ShippedLanguages, FrenchTranslatesBothFormsPrefixesAndLanguageCode) {
  SyntheticMainWindow forms;
  ApplyLanguageFileAt(ShippedFile("fr"), forms.Targets());
  const auto& d = *forms.Properties;

  // Copies the texts as they stand now, so it has to come after ApplyLanguageFileAt().
  const std::pair<QString, QString> texts[] = {
      {forms.AddFiles->text(), "Ajouter des fichiers..."},
      {forms.AddFiles->toolTip(), "Ajouter des fichiers"},
      {forms.EncodeAction->text(), "Encoder"},
      {forms.EncoderOptions->text(), "Options de l'encodeur..."},
      {forms.DeleteSourceAction->text(), "Supprimer la source"},
      {forms.DeleteItemAction->text(), "Supprimer l'élément"},
      {forms.StopEncoding->text(), "Arrêter l'encodage"},
      {forms.ToggleDirPanel->text(), "Panneau des dossiers"},
      {forms.CopyTagsAction->text(), "Copier les étiquettes"},
      {forms.File1->title(), "Fichier"},
      {forms.Help->menu()->title(), "Aide"},
      {forms.Help->About1->text(), "À propos..."},
      {forms.Help->echnicalSupport1->text(), "Assistance technique..."},
      {forms.DeleteSourceCheckbox->text(), "Supprimer la source"},
      {forms.DirPanelName->text(), " Panneau des dossiers"},
      {forms.ColumnCaptions().join('|'), "Nom|Dossier|Fichier MP3|Progression|Octets|Fréquence"},
      {forms.SpeedText, "Vitesse"},
      {forms.ElapsedText, "Temps écoulé"},
      {forms.EstimatedText, "Temps restant estimé"},
      {forms.ScanningText, "Analyse des dossiers"},
      {d.windowTitle(), "Propriétés"},
      {d.Label1->text(), "Dossier de destination :"},
      {d.GroupBox1->title(), "Configuration"},
      {d.Label3->text(), "Débit"},
      {d.VBRQMax->text(), "Meilleure"},
      {d.StereoMode->title(), "Mode"},
      {d.AdjustmentLabel->text(), "Réglages des fichiers sélectionnés"},
      {d.Button2->text(), "Annuler"},
  };
  for (const auto& [shown, expected] : texts) EXPECT_EQ(shown, expected);
  // Compares only the first line; the rest of the tool tip may change without breaking the test.
  EXPECT_TRUE(forms.DeleteSourceAction->toolTip().startsWith("Supprimer le fichier source :\n"));
  // The title shows the version; the file leaves it alone.
  EXPECT_EQ(forms.windowTitle(), "CV MP3 Encoder v0.2.11 beta");
  EXPECT_EQ(forms.LameVersion->text(), "Lame:");
  // The test wants one rebuild for the whole file, not one for each menu title that changes.
  EXPECT_EQ(forms.menuToolBarRebuilds, 1);

  EXPECT_EQ(forms.LanguageCode, "fr");
  // Created only now, so the recorded calls start with the update check and the first one can be
  // read below.
  RecordingPrompts prompts;
  forms.Help->Checkforupdate1->trigger();
  ASSERT_EQ(prompts.count("openAddress"), 1);
  // The language code does more than select texts: it is sent as the "lng" parameter of the
  // address that gets opened.
  EXPECT_EQ(QUrlQuery(QUrl(prompts.calls()[0].text)).queryItemValue("lng"), "fr");
}

// What a file says about one form: its components with the attributes they set, the number of
// list columns, and the stored variables.
using Entry = std::tuple<QString, QString, QString>;  // form, component (lower case), attribute

// Collects what a file sets but leaves out the values, so two languages give equal sets when they
// cover the same things. For example, an entry named AddFiles with a Caption becomes {"Velmo",
// "addfiles", "Caption"} whatever the caption says.
std::set<Entry> Entries(const LanguageDocument& document, const QString& formElement) {
  std::set<Entry> entries;
  const QDomElement form = ChildNamed(document.root(), formElement);
  // Attributes of the form itself, such as its caption, are stored with an empty component name.
  for (const auto& [attribute, value] : document.attributes(form))
    entries.insert({formElement, QString(), attribute});
  for (const QDomElement& component : ChildElements(ChildNamed(form, "Components"))) {
    // Lower case, so that files spelling a name differently still compare equal. Lookups in the
    // set must therefore use "listview1".
    const QString name = document.attribute(component, "Name").value_or("").toLower();
    for (const auto& [attribute, value] : document.attributes(component))
      if (attribute != "Name") entries.insert({formElement, name, attribute});
    const QDomElement columns = ChildNamed(component, "Columns");
    // Columns are compared by number only: seven of them give the entry "columns 7". A component
    // without columns gets no such entry.
    const int n = int(ChildElements(columns.firstChildElement()).size());
    if (n) entries.insert({formElement, name, QStringLiteral("columns %1").arg(n)});
  }
  // For stored variables the tag name is the variable's name, so it goes in the attribute
  // position.
  for (const QDomElement& variable : ChildElements(ChildNamed(form, "XStoredVariables")))
    entries.insert({formElement, "XStoredVariables", variable.tagName()});
  return entries;
}

class ShippedLanguage : public ::testing::TestWithParam<const char*> {};

// Checks a file in two directions: every name in it must exist on the forms, and it must set
// neither more nor less than the French file.
TEST_P(ShippedLanguage, NamesOnlyRealComponentsAndCoversWhatTheFrenchFileCovers) {
  const QString language = QString::fromLatin1(GetParam());
  const LanguageDocument document = LanguageDocument::Load(ShippedFile(language));
  EXPECT_EQ(document.attribute(document.root(), "Language"), language);

  SyntheticMainWindow forms;
  // Pairs each top-level element of the file with the form it describes.
  const std::pair<QString, QObject*> mirrors[] = {{"Velmo", &forms}, {"PropertiesPopup", forms.Properties}};
  for (const auto& [element, form] : mirrors) {
    const QDomElement mirror = ChildNamed(document.root(), element);
    ASSERT_FALSE(mirror.isNull()) << element.toStdString();
    // The loop below takes the first child as the list of components, so another element in front
    // of it would be read in its place.
    EXPECT_EQ(mirror.firstChildElement().tagName(), "Components");
    for (const QDomElement& component : ChildElements(mirror.firstChildElement())) {
      const QString name = document.attribute(component, "Name").value_or("");
      EXPECT_NE(FindOwnedComponent(*form, name), nullptr)
          << element.toStdString() << " names no component " << name.toStdString();
      // A blank value would wipe a text from the window, so an attribute that is not translated
      // has to be left out instead.
      for (const auto& [attribute, value] : document.attributes(component))
        EXPECT_FALSE(value.trimmed().isEmpty()) << name.toStdString() << "." << attribute.toStdString();
    }
  }

  const LanguageDocument french = LanguageDocument::Load(ShippedFile("fr"));
  // For "fr" this compares the file with itself; the comparison gets its meaning from the other
  // language.
  for (const char* form : {"Velmo", "PropertiesPopup"})
    EXPECT_EQ(Entries(document, form), Entries(french, form)) << form;
  // These names are checked one by one because the comparison above would not notice a variable
  // absent from both files.
  const std::set<Entry> variables = Entries(document, "Velmo");
  for (const char* name : {"Speed", "ElapsedTime", "EstimatedTime", "ScanningDirInfoLocale", "AllAudioFiles",
                           "AddFolderTitle", "RunSummary", "QuitDuringRun", "JobFailed", "JobStopped"})
    EXPECT_EQ(variables.count({"Velmo", "XStoredVariables", name}), 1u) << name;
  EXPECT_EQ(variables.count({"Velmo", "listview1", "columns 7"}), 1u);
}

// Needs no table of expected texts: it is enough that one caption on each form no longer has its
// English wording.
TEST_P(ShippedLanguage, AppliesWithoutFailure) {
  SyntheticMainWindow forms;
  EXPECT_NO_THROW(ApplyLanguageFileAt(ShippedFile(QString::fromLatin1(GetParam())), forms.Targets()));
  EXPECT_EQ(forms.LanguageCode, QString::fromLatin1(GetParam()));
  EXPECT_NE(forms.AddFiles->text(), "Add files...");
  EXPECT_NE(forms.Properties->Button2->text(), "Cancel");
}

// A new language file is tested once its code is added here; ShippedFile() turns the code into the
// path.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, ::testing::Values("fr", "de"));

}  // namespace
}  // namespace velmo::test
