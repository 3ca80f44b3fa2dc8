// The language file chosen at run time: language.xml in the installation folder, else the shipped
// file of the user's locale, else none. And the install step, which ships every language file and
// chooses none.

#include "velmo/diagnostics/LanguageChoice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// These are cleared before a case sets its own, so the locale of the machine running the tests has
// no say in the result.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnvironment {
 public:
  // Values may name only the variables in kLocaleVariables: another one would be set but not
  // restored.
  explicit LocaleEnvironment(const std::vector<std::pair<const char*, const char*>>& values) {
    for (const char* name : kLocaleVariables) {
      // qgetenv gives an empty array both for an unset variable and for one set to nothing, so the
      // flag is kept to tell them apart when restoring.
      saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
      qunsetenv(name);
    }
    for (const auto& [name, value] : values) qputenv(name, value);
  }
  // The environment belongs to the whole process, so it is put back here, which also happens when
  // a failed ASSERT leaves the test early.
  ~LocaleEnvironment() {
    for (const auto& [name, value, wasSet] : saved_) {
      if (wasSet)
        qputenv(name, value);
      else
        qunsetenv(name);
    }
  }

 private:
  std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

// ASSERT_TRUE needs a function returning void, and it leaves only this helper: the calling test
// records the failure and goes on.
void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

struct LocaleCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
  const char* expected;  // the shipped file chosen, or nullptr for none
};

// In CLocale, LC_ALL=C settles the matter and the French LANG behind it is not used, while in
// EmptyLcAllIsUnset the empty LC_ALL is passed over and LANG=de_CH gives "de". Each name becomes
// part of a test name, so it has to be unique and made of letters, digits or underscores.
const LocaleCase kLocales[] = {
    {"FrenchLang", {{"LANG", "fr_FR.UTF-8"}}, "fr"},
    {"GermanLang", {{"LANG", "de_DE@euro"}}, "de"},
    {"LanguageOnly", {{"LANG", "FR"}}, "fr"},
    {"LcAllBeforeLang", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "de"},
    {"LcMessagesBeforeLang", {{"LC_MESSAGES", "fr_CA"}, {"LANG", "de_AT"}}, "fr"},
    {"LcAllBeforeLcMessages", {{"LC_ALL", "fr_BE"}, {"LC_MESSAGES", "de_DE"}}, "fr"},
    {"EmptyLcAllIsUnset", {{"LC_ALL", ""}, {"LANG", "de_CH"}}, "de"},
    {"EnglishNeedsNoFile", {{"LANG", "en_GB.UTF-8"}}, nullptr},
    {"CLocale", {{"LC_ALL", "C"}, {"LANG", "fr_FR"}}, nullptr},
    {"PosixLocale", {{"LC_MESSAGES", "POSIX"}, {"LANG", "fr_FR"}}, nullptr},
    {"NoLocale", {}, nullptr},
    {"LanguageWithoutFile", {{"LANG", "ja_JP.UTF-8"}}, nullptr},
    // Only the letters before the first other character count, so no locale reaches another path.
    {"NoPathFromTheLocale", {{"LANG", "../../etc/passwd"}}, nullptr},
};

// GoogleTest finds this through the namespace of LocaleCase and prints the name instead of the
// object's bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// Each case runs with a fresh object and so with its own folder; a language.xml written by one
// test does not reach the next.
class LocaleChoice : public ::testing::TestWithParam<LocaleCase> {
 protected:
  // An installation folder as the package ships it: every language file, no language.xml.
  void SetUp() override {
    // The content is just the language code, since the tests on this fixture compare paths and not
    // contents.
    for (const char* language : {"fr", "de"})
      Write(folder_.filePath(QStringLiteral("languages/%1.xml").arg(language)), language);
  }
  QTemporaryDir folder_;
};

TEST_P(LocaleChoice, TakesTheShippedFileOfTheLocaleWhenTheFolderHasNoLanguageXml) {
  const LocaleEnvironment locale(GetParam().environment);
  const QString chosen = LanguageFileFor(folder_.path());
  if (const char* expected = GetParam().expected)
    EXPECT_EQ(chosen, folder_.filePath(QStringLiteral("languages/%1.xml").arg(expected)));
  else
    EXPECT_EQ(chosen, folder_.filePath("language.xml"));  // absent: the interface stays in English
}

// Runs for the same cases, so language.xml has to win both where a shipped file matches, as with
// fr_FR, and where none does.
TEST_P(LocaleChoice, LanguageXmlInTheFolderWinsOverTheLocale) {
  Write(folder_.filePath("language.xml"), "chosen by the administrator");
  const LocaleEnvironment locale(GetParam().environment);
  EXPECT_EQ(LanguageFileFor(folder_.path()), folder_.filePath("language.xml"));
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleChoice, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// A check that only asks whether the path exists would accept the directory languages/fr.xml; the
// expected answer is the same as when no file is there.
TEST(LocaleChoice, AFolderNamedLikeALanguageFileIsNoFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkpath("languages/fr.xml"));
  const LocaleEnvironment locale(std::vector<std::pair<const char*, const char*>>{{"LANG", "fr_FR.UTF-8"}});
  EXPECT_EQ(LanguageFileFor(folder.path()), folder.filePath("language.xml"));
}

// A file that cannot be opened reads as empty, so comparing two missing files would succeed; the
// install test therefore first asserts that the source file is not empty.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(InstallStep, ShipsEveryLanguageFileAndChoosesNoneWhateverTheInstallersLocale) {
  QTemporaryDir prefix;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // CMake puts DESTDIR in front of the install prefix, so a value inherited from a package build
  // would send the files outside the temporary folder.
  environment.remove("DESTDIR");
  // A French installer is the telling case: a step that chose by locale would leave a language.xml
  // behind.
  environment.insert("LANG", "fr_FR.UTF-8");
  QProcess install;
  install.setProcessEnvironment(environment);
  // Brings the error output into readAll, so a failed install shows its reason in the assertion
  // below.
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(VELMO_CMAKE_COMMAND),
                {"-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P",
                 QStringLiteral(VELMO_DATA_BINARY_DIR "/cmake_install.cmake")});
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

  const QDir folder(prefix.path() + "/share/velmo");
  EXPECT_FALSE(QFile::exists(folder.filePath("language.xml")));
  for (const char* language : {"fr", "de"}) {
    const QByteArray shipped = Contents(QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(language));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(Contents(folder.filePath(QStringLiteral("languages/%1.xml").arg(language))), shipped) << language;
  }
  EXPECT_TRUE(Contents(folder.filePath("additional/projects.htm")).contains("Corvina products"));
  EXPECT_TRUE(QFile::exists(prefix.path() + "/share/applications/velmo.desktop"));
  EXPECT_TRUE(QFile::exists(prefix.path() + "/share/icons/hicolor/scalable/apps/velmo.svg"));
  // 0x1f 0x8b are the first two bytes of gzip data, so a page merely renamed to .gz would fail.
  for (const char* page : {"velmo.1.gz", "velmo-reg.1.gz"})
    EXPECT_TRUE(Contents(prefix.path() + "/share/man/man1/" + page).startsWith("\x1f\x8b")) << page;
  EXPECT_TRUE(Contents(prefix.path() + "/share/doc/velmo/copyright").startsWith("Format: "));
  EXPECT_TRUE(Contents(prefix.path() + "/share/doc/velmo/changelog.Debian.gz").startsWith("\x1f\x8b"));
}

}  // namespace
}  // namespace velmo::test
