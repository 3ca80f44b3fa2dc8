#pragma once
// The program's registry key and its default value, the installation folder. Kept below every
// other module of the program, so that the log finds its folder without the settings store above.

#include "platform/registry/Registry.h"

#include <QString>
#include <optional>

namespace velmo {

inline const QString kSettingsKeyPath = QStringLiteral("Software\\Corvina\\MP3 Encoder");

// The key, opened without creating it; nothing when it does not open with that access.
std::optional<registry::Key> OpenSettingsKey(registry::Access access = registry::Access::Full);

// The installation folder (the key's default value). Full access unless asked otherwise, so a key the
// user cannot write counts as missing, except for the exception report's read-only opening.
std::optional<QString> ReadInstallFolder(bool readOnly = false);

// What the install step does, for a user who never ran it (a package installs for every user, the
// key lives in each user's hive): when the key is missing and the program runs from an installed
// tree (InstalledDataFolder), creates the key with that folder as its default value. An existing
// key is left as it is. Returns whether it created the key; a hive that cannot be written (or is
// not valid JSON) leaves everything as it was.
bool EnsureSettingsKey();

// Whether the installation folder no longer exists (the key outlived its tree): then the log and the
// language file are looked for elsewhere. A folder that is there but unusable does not count.
bool InstallFolderGone(const QString& installFolder);
// The same with the installation folder given; nothing is created for an empty folder.
bool EnsureSettingsKey(const QString& installFolder);

}  // namespace velmo
