// A hive file through the registry: the program's key and the root opened for reading (and for
// writing, which is only checked: nothing is written), every value enumerated and read as each type.
#include "platform/registry/Registry.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

const QString kKeys[] = {QStringLiteral("Software\\Corvina\\MP3 Encoder"), QString()};

void ReadEveryValue(const registry::Key& key) {
  QStringList names = key.valueNames();
  names << QString() << QStringLiteral("Bitrate");
  for (const QString& name : names) {
    key.valueExists(name);
    key.valueType(name);
    for (auto read : {+[](const registry::Key& k, const QString& n) { k.readInteger(n); },
                      +[](const registry::Key& k, const QString& n) { k.readBool(n); },
                      +[](const registry::Key& k, const QString& n) { k.readString(n); }}) {
      try {
        read(key, name);
      } catch (const registry::RegistryError&) {
        // A missing value or one of another type; the callers handle it.
      }
    }
  }
  try {
    key.readDefault();
  } catch (const registry::RegistryError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  qputenv("VELMO_REGISTRY", file.path().toLocal8Bit());
  for (const QString& path : kKeys)
    for (const registry::Access access : {registry::Access::ReadOnly, registry::Access::Full})
      if (const std::optional<registry::Key> key = registry::Key::open("HKLM", path, access))
        ReadEveryValue(*key);
  return 0;
}
