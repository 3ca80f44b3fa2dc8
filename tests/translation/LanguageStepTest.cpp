// The language step as the main window runs it: the file from the installation folder, failures
// through the exception report.

#include "tests/support/TestSupport.h"
#include "tests/translation/SyntheticForms.h"
#include "velmo/translation/LanguageFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// Does not create folders: the parent must exist, which is why the locale test makes "languages"
// first.
void WriteFile(const QString& path, const QByteArray& contents) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ApplyLanguageFile() is given no path. It finds the folder through the settings key, so the key
// and the file must both be in place before the call.
TEST(LanguageStep, ReadsLanguageXmlFromTheInstallationFolder) {
  ScopedRegistry registry;
  QTemporaryDir folder;
  registry.createSettingsKey(folder.path());
  WriteFile(folder.filePath("language.xml"),
            R"(<L Language="fr"><Velmo><Components><A Name="AddFiles" Caption="Ajouter"/>
               </Components></Velmo></L>)");
  // Not passed to anything: prompts are recorded while this object exists, so it has to be created
  // before the step runs.
  RecordingPrompts prompts;
  SyntheticMainWindow forms;
  ApplyLanguageFile(forms.Targets());
  EXPECT_EQ(forms.LanguageCode, "fr");
  EXPECT_EQ(forms.AddFiles->text(), "Ajouter");
  EXPECT_TRUE(prompts.calls().empty());
}

// The folder has no language.xml, so LANG decides and "de_DE.UTF-8" leads to languages/de.xml.
TEST(LanguageStep, WithoutLanguageXmlTheShippedFileOfTheLocaleTranslates) {
  ScopedRegistry registry;
  QTemporaryDir folder;
  registry.createSettingsKey(folder.path());
  ASSERT_TRUE(QDir(folder.path()).mkdir("languages"));
  WriteFile(folder.filePath("languages/de.xml"),
            R"(<L Language="de"><Velmo><Components><A Name="AddFiles" Caption="Hinzufügen"/>
               </Components></Velmo></L>)");
  const QByteArray lcAll = qgetenv("LC_ALL"), lang = qgetenv("LANG");
  // LC_ALL and LC_MESSAGES take precedence over LANG; either one left set could select another
  // language.
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  qputenv("LANG", "de_DE.UTF-8");
  RecordingPrompts prompts;
  SyntheticMainWindow forms;
  ApplyLanguageFile(forms.Targets());
  qputenv("LC_ALL", lcAll);
  qputenv("LANG", lang);
  EXPECT_EQ(forms.LanguageCode, "de");
  EXPECT_EQ(forms.AddFiles->text(), QString::fromUtf8("Hinzufügen"));
  EXPECT_TRUE(prompts.calls().empty());
}

// The registry has no settings key here and thus no installation folder to search. The forms keep
// their built-in texts, and this counts as normal: nobody is asked anything.
TEST(LanguageStep, WithoutSettingsKeyStaysEnglish) {
  ScopedRegistry registry;
  RecordingPrompts prompts;
  SyntheticMainWindow forms;
  ApplyLanguageFile(forms.Targets());
  EXPECT_EQ(forms.LanguageCode, "en");
  EXPECT_EQ(forms.SpeedText, "Speed");
  EXPECT_TRUE(prompts.calls().empty());
}

TEST(LanguageStep, MalformedFileIsReportedAndTheWindowStillOpens) {
  ScopedRegistry registry;
  QTemporaryDir folder;
  registry.createSettingsKey(folder.path());
  // The Velmo element is never closed, so the document cannot be parsed at all.
  WriteFile(folder.filePath("language.xml"), R"(<L Language="fr"><Velmo Caption="x"></L>)");
  RecordingPrompts prompts;
  prompts.yesNoAnswer = true;
  SyntheticMainWindow forms;
  ApplyLanguageFile(forms.Targets());

  // The exception report shows itself as one yes/no question; the details are then looked for in
  // velmo.log in the installation folder.
  ASSERT_EQ(prompts.count("askYesNo"), 1);
  const QString log = QString::fromUtf8(ReadFile(folder.filePath("velmo.log")));
  EXPECT_TRUE(log.contains("---Exception info---")) << log.toStdString();
  EXPECT_TRUE(log.contains("Exception: ETranslationError")) << log.toStdString();
  EXPECT_TRUE(log.contains("not well-formed")) << log.toStdString();

  // The file does say Language="fr", but parsing fails before anything is assigned, so code and
  // titles stay as they were.
  EXPECT_EQ(forms.LanguageCode, "en");
  EXPECT_EQ(forms.windowTitle(), "CV MP3 Encoder v0.2.11 beta");
  EXPECT_EQ(forms.Properties->windowTitle(), "Properties");
  // The failure must not leave ApplyLanguageFile() as an exception; the window can still be shown
  // afterwards.
  forms.show();
  EXPECT_TRUE(forms.isVisible());
}

// The file is applied in document order and nothing is rolled back. AddFiles is translated first,
// then "vielleicht" is refused as a value for Checked, and PropertiesPopup behind it is not
// reached.
TEST(LanguageStep, FailureHalfwayIsReportedKeepingWhatWasAssigned) {
  ScopedRegistry registry;
  QTemporaryDir folder;
  registry.createSettingsKey(folder.path());
  WriteFile(folder.filePath("language.xml"),
            R"(<L Language="de"><Velmo><Components>
                 <A Name="AddFiles" Caption="Hinzufügen"/>
                 <B Name="ToggleDirPanel" Checked="vielleicht"/>
               </Components></Velmo>
               <PropertiesPopup Caption="Eigenschaften"/></L>)");
  RecordingPrompts prompts;
  SyntheticMainWindow forms;
  ApplyLanguageFile(forms.Targets());
  EXPECT_EQ(prompts.count("askYesNo"), 1);
  // The report has to quote the offending value, so that whoever wrote the language file can find
  // the place.
  EXPECT_TRUE(ReadFile(folder.filePath("velmo.log")).contains("vielleicht"));
  EXPECT_EQ(forms.LanguageCode, "de");
  EXPECT_EQ(forms.AddFiles->text(), QString::fromUtf8("Hinzufügen"));
  // Still English, because its element comes after the one that failed.
  EXPECT_EQ(forms.Properties->windowTitle(), "Properties");
}

}  // namespace
}  // namespace velmo::test
