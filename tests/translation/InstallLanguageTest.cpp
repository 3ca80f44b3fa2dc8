// The install step of data/: language.xml chosen by the installing user's locale.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// One row of the table: the variables set for the install script and the language file that must
// result.
struct LocaleCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
  const char* expected;  // language file that becomes language.xml, or nullptr for none
};

// The rows fix the precedence VELMO_LANGUAGE, LC_ALL, LC_MESSAGES, LANG. The first one set decides
// even if it leads to no file: LC_ALL=C with LANG=fr_FR gives none. Region and encoding do not
// matter, so fr_CA and fr_BE both give "fr".
const LocaleCase kLocales[] = {
    {"FrenchLang", {{"LANG", "fr_FR.UTF-8"}}, "fr"},
    {"GermanLang", {{"LANG", "de_DE@euro"}}, "de"},
    {"LcAllBeforeLang", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "de"},
    {"LcMessagesBeforeLang", {{"LC_MESSAGES", "fr_CA"}, {"LANG", "de_AT"}}, "fr"},
    {"LcAllBeforeLcMessages", {{"LC_ALL", "fr_BE"}, {"LC_MESSAGES", "de_DE"}}, "fr"},
    {"EnglishNeedsNoFile", {{"LANG", "en_GB.UTF-8"}}, nullptr},
    {"CLocale", {{"LC_ALL", "C"}, {"LANG", "fr_FR"}}, nullptr},
    {"NoLocale", {}, nullptr},
    {"LanguageWithoutFile", {{"LANG", "ja_JP.UTF-8"}}, nullptr},
    {"ExplicitChoiceWins", {{"VELMO_LANGUAGE", "de"}, {"LANG", "fr_FR.UTF-8"}}, "de"},
};

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lets GoogleTest print the row's name in messages instead of the raw bytes of the struct.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class InstallLanguage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(InstallLanguage, PutsTheMatchingFileIntoTheInstallationFolder) {
  QTemporaryDir prefix;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Variables of the machine running the test would otherwise decide rows such as NoLocale. A
  // DESTDIR would be put in front of the prefix, and the files would land outside the temporary
  // folder.
  for (const char* v : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "VELMO_LANGUAGE", "DESTDIR"})
    environment.remove(QString::fromLatin1(v));
  for (const auto& [name, value] : GetParam().environment)
    environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));

  QProcess install;
  install.setProcessEnvironment(environment);
  // Merges error output into standard output, so the readAll() in the exit code check shows both.
  install.setProcessChannelMode(QProcess::MergedChannels);
  // Runs the generated install script directly. CMake needs the -D definition before -P for the
  // script to see it.
  install.start(QStringLiteral(VELMO_CMAKE_COMMAND),
                {"-DCMAKE_INSTALL_PREFIX=" + prefix.path(), "-P",
                 QStringLiteral(VELMO_DATA_BINARY_DIR "/cmake_install.cmake")});
  // Stops here on a timeout, as the exit code means nothing until the process has ended.
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

  const QDir folder(prefix.path() + "/share/velmo");
  const QString languageXml = folder.filePath("language.xml");
  if (const char* expected = GetParam().expected) {
    const QByteArray shipped =
        Contents(QStringLiteral(VELMO_DATA_SOURCE_DIR "/languages/%1.xml").arg(expected));
    // An unreadable source file would give empty contents, which would equal those of a missing
    // language.xml.
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(Contents(languageXml), shipped);
  } else {
    EXPECT_FALSE(QFile::exists(languageXml));
  }
  // From here on the checks hold for every row: the locale affects language.xml only, and the rest
  // is installed regardless.
  EXPECT_TRUE(Contents(folder.filePath("additional/projects.htm")).contains("Corvina products"));
  EXPECT_TRUE(QFile::exists(folder.filePath("languages/fr.xml")));
  EXPECT_TRUE(QFile::exists(folder.filePath("languages/de.xml")));
  EXPECT_TRUE(QFile::exists(prefix.path() + "/share/applications/velmo.desktop"));
  EXPECT_TRUE(QFile::exists(prefix.path() + "/share/icons/hicolor/scalable/apps/velmo.svg"));
}

// Uses the row names as test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Locales, InstallLanguage, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmo::test
