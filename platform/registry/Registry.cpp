#include "platform/registry/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <unistd.h>

#include <functional>
#include <mutex>

namespace registry {
namespace {

// A real hive is a few KB, three levels deep, its strings folder names; anything far beyond that
// would only stall its readers, which each read the whole hive.
constexpr qint64 kMaxHiveBytes = 1024 * 1024;
constexpr int kMaxHiveDepth = 64;
constexpr qsizetype kMaxStringLength = 32 * 1024;  // characters of one string value

// How long a writer waits for another one before giving up.
constexpr int kLockTimeoutMs = 10000;
constexpr int kLockPollMs = 2;
// A writer names itself in its lock file microseconds after creating it; a lock that names no
// writer for this long was left by one killed in between, and QLockFile cannot tell whether it lives.
constexpr int kNamelessLockMs = 500;

struct RootName {
  const char* full;
  const char* abbreviation;
};
constexpr RootName kRoots[] = {{"HKEY_LOCAL_MACHINE", "HKLM"},
                               {"HKEY_CURRENT_USER", "HKCU"},
                               {"HKEY_CLASSES_ROOT", "HKCR"},
                               {"HKEY_USERS", "HKU"},
                               {"HKEY_CURRENT_CONFIG", "HKCC"}};

std::optional<QString> CanonicalRoot(const QString& root) {
  for (const RootName& r : kRoots)
    if (root.compare(QLatin1String(r.full), Qt::CaseInsensitive) == 0 ||
        root.compare(QLatin1String(r.abbreviation), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(r.full);
  return std::nullopt;
}

// "ROOT\path" without leading or trailing separators; nothing for an unknown root.
std::optional<QString> FullKeyPath(const QString& root, const QString& path) {
  const std::optional<QString> canonical = CanonicalRoot(root);
  if (!canonical) return std::nullopt;
  qsizetype begin = 0, end = path.size();
  while (begin < end && path[begin] == u'\\') ++begin;
  while (end > begin && path[end - 1] == u'\\') --end;
  if (begin == end) return *canonical;
  return *canonical + u'\\' + path.mid(begin, end - begin);
}

// The stored spelling of name among the object's members, matching without regard to case.
std::optional<QString> FindName(const QJsonObject& object, const QString& name) {
  if (object.contains(name)) return name;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
  return std::nullopt;
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::Dword: return "REG_DWORD";
    case ValueType::Sz: return "REG_SZ";
    case ValueType::ExpandSz: return "REG_EXPAND_SZ";
  }
  return "";
}

struct StoredValue {
  std::optional<ValueType> type;  // nothing for an entry we cannot make sense of
  QJsonValue data;
};

StoredValue ParseValue(const QJsonValue& entry) {
  const QJsonObject object = entry.toObject();
  const QString type = object.value("type").toString();
  const QJsonValue data = object.value("data");
  if (type == QLatin1String("REG_DWORD")) {
    const double d = data.toDouble(-1);
    if (data.isDouble() && d >= 0 && d <= 4294967295.0 && d == double(qint64(d)))
      return {ValueType::Dword, data};
  } else if (data.isString() && data.toString().size() > kMaxStringLength) {
    // No value of ours is that long: taken for one we cannot make sense of.
  } else if (type == QLatin1String("REG_SZ") && data.isString()) {
    return {ValueType::Sz, data};
  } else if (type == QLatin1String("REG_EXPAND_SZ") && data.isString()) {
    return {ValueType::ExpandSz, data};
  }
  return {std::nullopt, data};
}

enum class HiveStatus { Absent, Valid, Unusable };
struct Hive {
  HiveStatus status = HiveStatus::Absent;
  QJsonObject keys;
};

// True when arrays and objects nest deeper than kMaxHiveDepth; brackets inside strings do not count.
bool NestsTooDeep(const QByteArray& json) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxHiveDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

Hive LoadHive(const QString& path) {
  QFile file(path);
  if (!QFileInfo::exists(path)) return {};
  if (!file.open(QIODevice::ReadOnly)) return {HiveStatus::Unusable, {}};
  // An oversized or too deeply nested hive is refused like a corrupt one, before it is parsed.
  if (file.size() > kMaxHiveBytes) return {HiveStatus::Unusable, {}};
  // Room for what the file holds and one byte more, which tells a file that grew past the bound.
  const QByteArray bytes = file.read(qMin(file.size(), kMaxHiveBytes) + 1);
  if (file.error() != QFileDevice::NoError) return {HiveStatus::Unusable, {}};
  if (bytes.size() > kMaxHiveBytes || NestsTooDeep(bytes)) return {HiveStatus::Unusable, {}};
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return {HiveStatus::Unusable, {}};
  return {HiveStatus::Valid, document.object()};
}

// The key's values, or nothing when the hive cannot be read or has no such key.
std::optional<QJsonObject> LoadKey(const QString& hive, const QString& keyPath) {
  const Hive loaded = LoadHive(hive);
  if (loaded.status != HiveStatus::Valid) return std::nullopt;
  const std::optional<QString> name = FindName(loaded.keys, keyPath);
  if (!name) return std::nullopt;
  const QJsonValue key = loaded.keys.value(*name);
  if (!key.isObject()) return std::nullopt;
  return key.toObject();
}

std::optional<StoredValue> LoadValue(const QString& hive, const QString& keyPath,
                                     const QString& name) {
  const std::optional<QJsonObject> key = LoadKey(hive, keyPath);
  if (!key) return std::nullopt;
  const std::optional<QString> stored = FindName(*key, name);
  if (!stored) return std::nullopt;
  return ParseValue(key->value(*stored));
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool CanRead(const QString& hive) { return ::access(Native(hive).constData(), R_OK) == 0; }

// A writer replaces the hive through a new file in its folder and locks it there.
bool CanWrite(const QString& hive) {
  const QString folder = QFileInfo(hive).absolutePath();
  return ::access(Native(hive).constData(), R_OK | W_OK) == 0 &&
         ::access(Native(folder).constData(), W_OK | X_OK) == 0;
}

// Threads of one process take turns; processes take turns through the lock file.
std::mutex writersInProcess;

// Re-reads the hive under its lock, lets change edit it and replaces it atomically when change
// reports an edit. A hive that is present but not valid is never replaced.
void UpdateHive(const QString& hive, const std::function<bool(QJsonObject&)>& change) {
  const std::lock_guard<std::mutex> inProcess(writersInProcess);
  QLockFile lock(hive + QStringLiteral(".lock"));
  // Short polls: QLockFile's own waiting backs off to whole seconds, and writes take microseconds.
  const QDeadlineTimer deadline(kLockTimeoutMs);
  QElapsedTimer nameless;  // since when the lock has named no writer
  while (!lock.tryLock(0)) {
    if (lock.error() != QLockFile::LockFailedError)
      throw RegistryError("The registry hive cannot be locked: " + hive.toStdString());
    if (deadline.hasExpired())
      throw RegistryError("The registry hive is locked by another writer: " + hive.toStdString());
    // A lock of a dead writer that names it is stale to QLockFile itself; one that names nobody
    // (empty, or cut short) is not, until it is half a minute old.
    qint64 pid = 0;
    QString host, application;
    if (lock.getLockInfo(&pid, &host, &application)) {
      nameless.invalidate();
    } else if (!nameless.isValid()) {
      nameless.start();
    } else if (nameless.hasExpired(kNamelessLockMs)) {
      lock.removeStaleLockFile();
      nameless.invalidate();
      continue;
    }
    QThread::msleep(kLockPollMs);
  }
  Hive loaded = LoadHive(hive);
  if (loaded.status == HiveStatus::Unusable)
    throw RegistryError("The registry hive cannot be read and is left as it is: " +
                        hive.toStdString());
  if (!change(loaded.keys)) return;
  QSaveFile file(hive);
  if (!file.open(QIODevice::WriteOnly))
    throw RegistryError("The registry hive cannot be written: " + hive.toStdString() + ": " +
                        file.errorString().toStdString());
  file.write(QJsonDocument(loaded.keys).toJson(QJsonDocument::Indented));
  if (!file.commit())
    throw RegistryError("The registry hive cannot be written: " + hive.toStdString() + ": " +
                        file.errorString().toStdString());
}

// Applies change to the values of an existing key inside UpdateHive.
void UpdateKey(const QString& hive, const QString& keyPath,
               const std::function<bool(QJsonObject&)>& change) {
  UpdateHive(hive, [&](QJsonObject& keys) {
    const std::optional<QString> name = FindName(keys, keyPath);
    if (!name || !keys.value(*name).isObject())
      throw RegistryError("The registry key no longer exists: " + keyPath.toStdString());
    QJsonObject values = keys.value(*name).toObject();
    if (!change(values)) return false;
    keys.insert(*name, values);
    return true;
  });
}

std::string Quoted(const QString& name) { return "'" + name.toStdString() + "'"; }

}  // namespace

QString HivePath() {
  const QString explicitPath = qEnvironmentVariable("VELMO_REGISTRY");
  if (!explicitPath.isEmpty()) return explicitPath;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + "/.config";
  return config + "/velmo/registry.json";
}

Key::Key(QString hive, QString fullPath, Access access)
    : hive_(std::move(hive)), fullPath_(std::move(fullPath)), access_(access) {}

std::optional<Key> Key::open(const QString& root, const QString& path, Access access) {
  const std::optional<QString> fullPath = FullKeyPath(root, path);
  if (!fullPath) return std::nullopt;
  const QString hive = HivePath();
  if (!(access == Access::Full ? CanWrite(hive) : CanRead(hive))) return std::nullopt;
  if (!LoadKey(hive, *fullPath)) return std::nullopt;
  return Key(hive, *fullPath, access);
}

Outcome Key::create(const QString& root, const QString& path) {
  const std::optional<QString> fullPath = FullKeyPath(root, path);
  if (!fullPath) return Outcome::failed(QStringLiteral("Unknown root key: ") + root);
  const QString hive = HivePath();
  const QString folder = QFileInfo(hive).absolutePath();
  if (!QDir().mkpath(folder)) return Outcome::failed(QStringLiteral("Cannot create the folder ") + folder);
  try {
    UpdateHive(hive, [&](QJsonObject& keys) {
      const std::optional<QString> name = FindName(keys, *fullPath);
      if (!name) {
        keys.insert(*fullPath, QJsonObject());
        return true;
      }
      if (!keys.value(*name).isObject())
        throw RegistryError("The registry key is malformed: " + fullPath->toStdString());
      return false;
    });
  } catch (const RegistryError& e) {
    return Outcome::failed(QString::fromStdString(e.what()));
  }
  return Outcome::done();
}

bool Key::valueExists(const QString& name) const {
  return LoadValue(hive_, fullPath_, name).has_value();
}

std::optional<ValueType> Key::valueType(const QString& name) const {
  const std::optional<StoredValue> value = LoadValue(hive_, fullPath_, name);
  return value ? value->type : std::nullopt;
}

QStringList Key::valueNames() const {
  const std::optional<QJsonObject> key = LoadKey(hive_, fullPath_);
  return key ? key->keys() : QStringList();
}

quint32 Key::readInteger(const QString& name) const {
  const std::optional<StoredValue> value = LoadValue(hive_, fullPath_, name);
  if (!value) throw RegistryError("Failed to get data for " + Quoted(name));
  if (value->type != ValueType::Dword) throw RegistryError("Invalid data type for " + Quoted(name));
  return quint32(value->data.toInteger());
}

bool Key::readBool(const QString& name) const { return readInteger(name) != 0; }

QString Key::readString(const QString& name) const {
  const std::optional<StoredValue> value = LoadValue(hive_, fullPath_, name);
  if (!value) throw RegistryError("Failed to get data for " + Quoted(name));
  if (value->type != ValueType::Sz && value->type != ValueType::ExpandSz)
    throw RegistryError("Invalid data type for " + Quoted(name));
  return value->data.toString();
}

QString Key::readDefault() const { return valueExists(QString()) ? readString(QString()) : QString(); }

namespace {

void RequireFullAccess(Access access, const QString& keyPath) {
  if (access != Access::Full)
    throw RegistryError("The registry key is open for reading only: " + keyPath.toStdString());
}

void WriteEntry(const QString& hive, const QString& keyPath, const QString& name, ValueType type,
                const QJsonValue& data) {
  UpdateKey(hive, keyPath, [&](QJsonObject& values) {
    // A value keeps the spelling it was first written with.
    const QString stored = FindName(values, name).value_or(name);
    const QJsonObject entry{{"type", TypeName(type)}, {"data", data}};
    // The same value again (the window's sizes at every close) leaves the hive unwritten.
    if (values.value(stored) == entry) return false;
    values.insert(stored, entry);
    return true;
  });
}

}  // namespace

void Key::writeInteger(const QString& name, quint32 value) {
  RequireFullAccess(access_, fullPath_);
  WriteEntry(hive_, fullPath_, name, ValueType::Dword, QJsonValue(qint64(value)));
}

void Key::writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }

void Key::writeString(const QString& name, const QString& value, ValueType type) {
  RequireFullAccess(access_, fullPath_);
  if (type == ValueType::Dword)
    throw RegistryError("A text cannot be written as REG_DWORD: " + Quoted(name));
  if (value.size() > kMaxStringLength) throw RegistryError("The text is too long to be stored: " + Quoted(name));
  WriteEntry(hive_, fullPath_, name, type, QJsonValue(value));
}

bool Key::deleteValue(const QString& name) {
  RequireFullAccess(access_, fullPath_);
  bool deleted = false;
  UpdateKey(hive_, fullPath_, [&](QJsonObject& values) {
    const std::optional<QString> stored = FindName(values, name);
    if (!stored) return false;
    values.remove(*stored);
    deleted = true;
    return true;
  });
  return deleted;
}

}  // namespace registry
