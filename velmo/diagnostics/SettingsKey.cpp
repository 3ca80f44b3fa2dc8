/*
 * Finds, checks and records the installation folder, the default value of one key under
 * HKEY_LOCAL_MACHINE. Opening goes through OpenSettingsKey, so the access asked for decides
 * whether the key counts as present. EnsureSettingsKey tests for the key, creates it, then opens
 * it again to write the folder.
 */
#include "velmo/diagnostics/SettingsKey.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/ProgramLocation.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace velmo {

std::optional<registry::Key> OpenSettingsKey(registry::Access access) {
  return registry::Key::open(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath, access);
}

std::optional<QString> ReadInstallFolder(bool readOnly) {
  const std::optional<registry::Key> key =
      OpenSettingsKey(readOnly ? registry::Access::ReadOnly : registry::Access::Full);
  if (!key) return std::nullopt;
  return key->readDefault();
}

bool InstallFolderGone(const QString& installFolder) {
  struct stat status {};
  // errno is looked at only after stat failed. Another error, such as EACCES, does not prove that
  // the folder is gone.
  return !installFolder.isEmpty() && stat(PathBytes(installFolder).constData(), &status) != 0 &&
         errno == ENOENT;
}

bool EnsureSettingsKey() { return EnsureSettingsKey(InstalledDataFolder()); }

bool EnsureSettingsKey(const QString& installFolder) {
  if (installFolder.isEmpty()) return false;
  // Read-only access is enough here: a key that can be read but not written exists and must stay
  // untouched.
  if (OpenSettingsKey(registry::Access::ReadOnly)) return false;
  if (!registry::Key::create(registry::HKEY_LOCAL_MACHINE, kSettingsKeyPath)) return false;
  try {
    std::optional<registry::Key> key = OpenSettingsKey(registry::Access::Full);
    if (!key) return false;
    key->writeString(QString(), installFolder);
    return true;
  } catch (const std::exception&) {
    return false;  // the hive went away between the two steps; the program runs without a key
  }
}

}  // namespace velmo
