#include "velmo/diagnostics/LanguageChoice.h"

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
  const std::optional<QString> folder = ReadInstallFolder();
  return folder ? LanguageFileFor(*folder) : u'/' + kLanguageFileName;
}

}  // namespace velmo
