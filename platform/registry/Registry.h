#pragma once
// A small stand-in for the Windows registry: typed values under keys, kept in one JSON hive file
// ($VELMO_REGISTRY, else $XDG_CONFIG_HOME/velmo/registry.json). Opening never creates a key; every
// write re-reads the hive and replaces it atomically under a lock file. A hive that is not valid
// JSON, is larger than 16 MB or nests deeper than 64 levels is read as absent and never replaced.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>
#include <utility>

namespace registry {

inline constexpr const char* HKEY_LOCAL_MACHINE = "HKEY_LOCAL_MACHINE";

enum class Access { Full, ReadOnly };
enum class ValueType { Dword, Sz, ExpandSz };

// A read of a value whose type is not the one asked for, or a hive that cannot be written.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a change that makes nothing ended: done, or why not, as the text velmo-reg prints. The
// program's layers have their own result type; the registry knows nothing of them and keeps this
// one, in the same style: a failure always has its reason.
class [[nodiscard]] Outcome {
 public:
  static Outcome done() { return Outcome(); }
  static Outcome failed(QString reason) { return Outcome(std::move(reason)); }

  bool ok() const { return !reason_; }
  explicit operator bool() const { return ok(); }
  // Why it failed; empty when it did not.
  QString reason() const { return reason_.value_or(QString()); }

 private:
  Outcome() = default;
  explicit Outcome(QString reason) : reason_(std::move(reason)) {}
  std::optional<QString> reason_;
};

// Path of the hive file in use.
QString HivePath();

class Key {
 public:
  // Opens root\path without creating it; root is a full name or its abbreviation (HKLM).
  // Full access needs a writable hive, read-only a readable one.
  // Returns nothing when the key does not exist or the hive does not allow the access.
  static std::optional<Key> open(const QString& root, const QString& path, Access access);
  // Creates the key (and its hive) when missing; for the install step and velmo-reg only.
  // Fails, with the reason, when the root is unknown or the hive does not allow it.
  static Outcome create(const QString& root, const QString& path);

  bool valueExists(const QString& name) const;
  // Nothing when the value is absent or its entry is not a well-formed value of a known type.
  std::optional<ValueType> valueType(const QString& name) const;
  // Names of the values as stored; the default value is the empty name.
  QStringList valueNames() const;

  // Reads throw RegistryError when the value is missing or has another type.
  quint32 readInteger(const QString& name) const;     // REG_DWORD only
  bool readBool(const QString& name) const;           // REG_DWORD, non-zero is true
  QString readString(const QString& name) const;      // REG_SZ or REG_EXPAND_SZ, not expanded
  // The default (unnamed) value; empty when absent.
  QString readDefault() const;

  // Writes replace the value and its type; they throw RegistryError without full access or when the
  // hive cannot be written.
  void writeInteger(const QString& name, quint32 value);
  void writeBool(const QString& name, bool value);
  void writeString(const QString& name, const QString& value, ValueType type = ValueType::Sz);
  bool deleteValue(const QString& name);

  Access access() const { return access_; }
  // "ROOT\path" with the root's full name, as the key was opened.
  const QString& fullPath() const { return fullPath_; }

 private:
  Key(QString hive, QString fullPath, Access access);
  QString hive_;
  QString fullPath_;
  Access access_;
};

}  // namespace registry
