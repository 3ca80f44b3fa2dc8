#pragma once
// Which language file translates the interface: language.xml in the installation folder when the
// installer or the user put one there; otherwise the shipped file of the user's locale from the
// folder's languages/ (fr.xml, de.xml, ...); otherwise none, and the interface stays in English.
// Qt Core only: the window and the windowless run choose the same file.

#include <QString>

namespace velmo {

inline const QString kLanguageFileName = QStringLiteral("language.xml");

// The language of the user's messages locale: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty, reduced to its language part in lower case ("fr_FR.UTF-8" -> "fr"). Empty for the
// C and POSIX locales, for English (which needs no file) and when none is set.
QString LocaleLanguage();

// The language file to apply for the installation folder: <folder>/language.xml when it exists,
// else <folder>/languages/<LocaleLanguage()>.xml when that exists, else <folder>/language.xml
// (which does not exist, so nothing is translated).
QString LanguageFileFor(const QString& installFolder);

// LanguageFileFor the installation folder of the settings key, or of the program's own installed
// tree (InstalledDataFolder) when the key's folder no longer exists. Without a key there is no
// installation folder, so no file either: /language.xml, which does not exist.
QString ChosenLanguageFile();

}  // namespace velmo
