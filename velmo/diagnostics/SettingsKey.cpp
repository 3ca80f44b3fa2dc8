#include "velmo/diagnostics/SettingsKey.h"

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

}  // namespace velmo
