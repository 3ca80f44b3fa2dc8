#include "velmo/diagnostics/LanguageChoice.h"

#include "velmo/diagnostics/ProgramLocation.h"
#include "velmo/diagnostics/SettingsKey.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmo {

QString LocaleLanguage() {
  QString locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(variable);
    if (!locale.isEmpty()) break;
  }
  // Letters only, so the locale can name no other path than languages/<letters>.xml.
  static const QRegularExpression languagePart(QStringLiteral("^[A-Za-z]+"));
  const QString language = languagePart.match(locale).captured().toLower();
  if (language == u"c" || language == u"posix" || language == u"en") return {};
  return language;
}

QString LanguageFileFor(const QString& installFolder) {
  const QString installed = installFolder + u'/' + kLanguageFileName;
  if (QFileInfo::exists(installed)) return installed;
  const QString language = LocaleLanguage();
  if (!language.isEmpty()) {
    const QString shipped = installFolder + QStringLiteral("/languages/") + language + QStringLiteral(".xml");
    if (QFileInfo(shipped).isFile()) return shipped;
  }
  return installed;
}

QString ChosenLanguageFile() {
  std::optional<QString> folder = ReadInstallFolder();
  if (!folder) return u'/' + kLanguageFileName;
  // A key that outlived its folder still gets the language files of the tree the program runs from.
  if (InstallFolderGone(*folder))
    if (const QString own = InstalledDataFolder(); !own.isEmpty()) folder = own;
  return LanguageFileFor(*folder);
}

}  // namespace velmo
