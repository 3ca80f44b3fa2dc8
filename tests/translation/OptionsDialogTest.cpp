// The shipped language files on the real options dialog.

#include "velmo/engine/EncoderSettings.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/options/TabSheet.h"
#include "velmo/translation/FormDump.h"
#include "velmo/translation/LanguageDocument.h"
#include "velmo/translation/LanguageFile.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Takes the file from the source tree, so the test needs no installation.
QString ShippedFile(const char* language) {
  return QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(QLatin1String(language));
}

// The member order matters: properties receives the address of settingsTemplate, which must be
// constructed before it and destroyed after it. The callback reports an empty selection.
struct Dialog {
  EncoderSettings settingsTemplate = DefaultSettings;
  TProperties properties{nullptr, &settingsTemplate, [] { return SelectionSummary{}; }};
};

class ShippedLanguageOnDialog : public ::testing::TestWithParam<const char*> {};

// Guards against names in the language files that drift from the real dialog, for example after a
// widget has been renamed.
TEST_P(ShippedLanguageOnDialog, NamesOnlyComponentsTheDialogHas) {
  const LanguageDocument document = LanguageDocument::Load(ShippedFile(GetParam()));
  Dialog dialog;
  const QDomElement mirror = ChildNamed(document.root(), "PropertiesPopup");
  // The entries are the children of the mirror's first child element, "Components";
  // ShippedLanguagesTest.cpp checks that this element comes first.
  for (const QDomElement& component : ChildElements(mirror.firstChildElement())) {
    const QString name = document.attribute(component, "Name").value_or("");
    EXPECT_NE(FindOwnedComponent(dialog.properties, name), nullptr) << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageOnDialog, ::testing::Values("fr", "de"));

// Sets only the dialog among the targets. The other targets keep their defaults, so the file can
// be applied without a main window.
TEST(ShippedLanguageOnDialog, FrenchTranslatesTheDialog) {
  Dialog dialog;
  TProperties& d = dialog.properties;
  LanguageTargets targets;
  targets.optionsDialog = &d;
  ApplyLanguageFileAt(ShippedFile("fr"), targets);

  // The pairs hold copies of the texts, so the array must be built after the file has been
  // applied. Tab captions belong to the tab widget and not to the page, hence the lookup by index.
  const std::pair<QString, QString> texts[] = {
      {d.windowTitle(), "Propriétés"},
      {d.Label1->text(), "Dossier de destination :"},
      {d.GroupBox1->title(), "Configuration"},
      {d.MethodsPC->tabText(d.MethodsPC->indexOf(d.CBRTS)), "CBR"},
      {d.MethodsPC->tabText(d.MethodsPC->indexOf(d.VBRTS)), "VBR"},
      {d.Label3->text(), "Débit"},
      {d.Label4->text(), "Qualité"},
      {d.Label6->text(), "Débit min."},
      {d.Label7->text(), "Débit max."},
      {d.Label5->text(), "Qualité VBR"},
      {d.VBRQMax->text(), "Meilleure"},
      {d.VBRQMin->text(), "Moindre"},
      {d.StereoMode->title(), "Mode"},
      {d.AdjustmentLabel->text(), "Réglages des fichiers sélectionnés"},
      {d.Button1->text(), "OK"},
      {d.Button2->text(), "Annuler"},
  };
  for (const auto& [shown, expected] : texts) EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace velmo
