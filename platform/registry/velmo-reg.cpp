// velmo-reg: creates keys and reads, writes and deletes values of Velmo's registry hive, with the
// command syntax of Windows' reg.exe:
//   velmo-reg add    "ROOT\key" [/v Name | /ve] [/t REG_DWORD|REG_SZ|REG_EXPAND_SZ] [/d Data] [/f]
//   velmo-reg query  "ROOT\key" [/v Name | /ve]
//   velmo-reg delete "ROOT\key" (/v Name | /ve) [/f]
// Exit code 0 on success, 1 on failure (also when a queried key or value does not exist).

#include "platform/registry/Registry.h"

#include <cstdio>
#include <optional>

namespace {

using registry::Access;
using registry::Key;
using registry::Outcome;
using registry::RegistryError;
using registry::ValueType;

// Printed after the error text when parsing fails or the operation is unknown; errors found while
// a command runs go out without it.
constexpr const char* kUsage =
    "Usage:\n"
    "  velmo-reg add    \"ROOT\\key\" [/v Name | /ve] [/t REG_DWORD|REG_SZ|REG_EXPAND_SZ] [/d Data] [/f]\n"
    "  velmo-reg query  \"ROOT\\key\" [/v Name | /ve]\n"
    "  velmo-reg delete \"ROOT\\key\" (/v Name | /ve) [/f]\n"
    "ROOT is HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), HKEY_CLASSES_ROOT (HKCR),\n"
    "HKEY_USERS (HKU) or HKEY_CURRENT_CONFIG (HKCC).\n";

// The arguments after parsing, with nothing checked against the registry yet. The optionals keep
// "not given" apart from "given but empty", which Add, Query and Delete depend on.
struct Command {
  QString operation;
  QString root, path;
  // Unset means that neither /v nor /ve was given. An engaged empty string names the key's default
  // value, so test the optional itself and not isEmpty().
  std::optional<QString> valueName;  // "" for /ve
  std::optional<QString> type;
  std::optional<QString> data;
  bool force = false;
};

void Print(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Returns the exit code, so a command can report and stop with a single return statement.
int Fail(const QString& message) {
  Print(stderr, "ERROR: " + message + "\n");
  return 1;
}

// Parses the arguments; returns the error text when they do not form a command.
std::optional<QString> Parse(int argc, char** argv, Command& command) {
  if (argc < 3) return QStringLiteral("Too few arguments.");
  command.operation = QString::fromLocal8Bit(argv[1]).toLower();
  const QString keyName = QString::fromLocal8Bit(argv[2]);
  // Only the first backslash splits: HKCU\Software\Velmo gives root HKCU and path Software\Velmo.
  // Without a backslash the whole argument is the root and the path stays empty.
  const qsizetype separator = keyName.indexOf(u'\\');
  command.root = separator < 0 ? keyName : keyName.left(separator);
  command.path = separator < 0 ? QString() : keyName.mid(separator + 1);
  for (int i = 3; i < argc; ++i) {
    const QString option = QString::fromLocal8Bit(argv[i]).toLower();
    // Advances i past the operand so that the loop does not read it as an option. The operand is
    // taken as it stands, even with a leading slash: "/v /f" names a value "/f" and does not set
    // force.
    const auto next = [&]() -> std::optional<QString> {
      if (i + 1 >= argc) return std::nullopt;
      return QString::fromLocal8Bit(argv[++i]);
    };
    if (option == "/v" || option == "/ve") {
      // An earlier /ve also counts here, because its empty name still engages the optional.
      if (command.valueName) return QStringLiteral("/v and /ve may be given once.");
      if (option == "/ve") {
        command.valueName = QString();
      } else {
        command.valueName = next();
        if (!command.valueName) return QStringLiteral("/v needs a value name.");
      }
    } else if (option == "/t") {
      command.type = next();
      if (!command.type) return QStringLiteral("/t needs a type.");
    } else if (option == "/d") {
      command.data = next();
      if (!command.data) return QStringLiteral("/d needs data.");
    } else if (option == "/f") {
      command.force = true;
    } else {
      // Quotes the argument as typed, not the lowercased copy used for matching.
      return "Invalid option: " + QString::fromLocal8Bit(argv[i]);
    }
  }
  return std::nullopt;
}

QString DisplayName(const QString& name) { return name.isEmpty() ? QStringLiteral("(Default)") : name; }

QString KeyName(const Command& command) {
  return command.path.isEmpty() ? command.root : command.root + u'\\' + command.path;
}

std::optional<ValueType> ParseType(const QString& name) {
  const QString upper = name.toUpper();
  if (upper == "REG_DWORD") return ValueType::Dword;
  if (upper == "REG_SZ") return ValueType::Sz;
  if (upper == "REG_EXPAND_SZ") return ValueType::ExpandSz;
  return std::nullopt;
}

// reg.exe takes a DWORD in decimal or, with 0x, in hexadecimal.
std::optional<quint32> ParseDword(const QString& text) {
  bool ok = false;
  const QString trimmed = text.trimmed();
  // Parsing in 64 bits lets the range check see an overflow: 4294967296 is refused instead of
  // wrapping to 0. "0x1F" loses its prefix and gives 31; "0x" alone leaves no digits and fails.
  const quint64 value = trimmed.startsWith("0x", Qt::CaseInsensitive) ? trimmed.mid(2).toULongLong(&ok, 16)
                                                                      : trimmed.toULongLong(&ok, 10);
  if (!ok || value > 0xFFFFFFFFu) return std::nullopt;
  return quint32(value);
}

// Checks the type and the data before it touches the registry, so a bad /t or /d creates no key.
// Without /v or /ve it creates the key and writes no value.
int Add(const Command& command) {
  if (!command.valueName && (command.type || command.data))
    return Fail("/t and /d need /v or /ve.");
  ValueType type = ValueType::Sz;
  if (command.type) {
    const std::optional<ValueType> parsed = ParseType(*command.type);
    if (!parsed) return Fail("Unsupported type: " + *command.type);
    type = *parsed;
  }
  std::optional<quint32> dword;
  if (type == ValueType::Dword) {
    // A missing /d means 0, so dword can be empty only when data was given; the error message
    // below relies on that when it dereferences command.data.
    dword = command.data ? ParseDword(*command.data) : std::optional<quint32>(0);
    if (!dword) return Fail("Invalid REG_DWORD data: " + *command.data);
  }
  if (const Outcome created = Key::create(command.root, command.path); !created) return Fail(created.reason());
  if (command.valueName) {
    std::optional<Key> key = Key::open(command.root, command.path, Access::Full);
    if (!key) return Fail("The key cannot be opened for writing: " + KeyName(command));
    // This check comes after the key was created, so a refusal here leaves the key in place.
    if (!command.force && key->valueExists(*command.valueName))
      return Fail("The value " + DisplayName(*command.valueName) + " exists; use /f to replace it.");
    if (type == ValueType::Dword)
      key->writeInteger(*command.valueName, *dword);
    else
      key->writeString(*command.valueName, command.data.value_or(QString()), type);
  }
  Print(stdout, "The operation completed successfully.\n");
  return 0;
}

// A value without a reported type is shown as REG_NONE with empty data. A DWORD is printed in
// hexadecimal, 255 as 0xff.
QString ValueLine(const Key& key, const QString& name) {
  const std::optional<ValueType> type = key.valueType(name);
  QString typeName = QStringLiteral("REG_NONE"), data;
  if (type == ValueType::Dword) {
    typeName = "REG_DWORD";
    data = "0x" + QString::number(key.readInteger(name), 16);
  } else if (type) {
    typeName = *type == ValueType::Sz ? "REG_SZ" : "REG_EXPAND_SZ";
    data = key.readString(name);
  }
  return "    " + DisplayName(name) + "    " + typeName + "    " + data + "\n";
}

int Query(const Command& command) {
  const std::optional<Key> key = Key::open(command.root, command.path, Access::ReadOnly);
  if (!key) return Fail("The system was unable to find the specified registry key or value.");
  // Output is collected first and printed at the end, so a failed lookup writes nothing to stdout.
  QString out = "\n" + key->fullPath() + "\n";
  bool found = false;
  for (const QString& name : key->valueNames()) {
    // Case is ignored, and the line shows the name as the key lists it. For /ve the wanted name is
    // empty and matches only an empty name.
    if (command.valueName && name.compare(*command.valueName, Qt::CaseInsensitive) != 0) continue;
    out += ValueLine(*key, name);
    found = true;
  }
  // A key without values is an error only when a particular value was asked for.
  if (command.valueName && !found)
    return Fail("The system was unable to find the specified registry key or value.");
  Print(stdout, out + "\n");
  return 0;
}

int Delete(const Command& command) {
  if (!command.valueName) return Fail("Give the value to delete with /v or /ve; keys are not deleted.");
  std::optional<Key> key = Key::open(command.root, command.path, Access::Full);
  if (!key) {
    // A second, read-only attempt tells a key that exists but cannot be written from one that
    // cannot be opened at all.
    if (Key::open(command.root, command.path, Access::ReadOnly))
      return Fail("The key cannot be opened for writing: " + KeyName(command));
    return Fail("The system was unable to find the specified registry key or value.");
  }
  if (!key->deleteValue(*command.valueName))
    return Fail("The system was unable to find the specified registry key or value.");
  Print(stdout, "The operation completed successfully.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  if (const std::optional<QString> error = Parse(argc, argv, command)) {
    Print(stderr, "ERROR: " + *error + "\n" + kUsage);
    return 1;
  }
  // A RegistryError thrown inside any command ends here as an ordinary error message and exit code
  // 1.
  try {
    if (command.operation == "add") return Add(command);
    if (command.operation == "query") return Query(command);
    if (command.operation == "delete") return Delete(command);
  } catch (const RegistryError& e) {
    return Fail(QString::fromStdString(e.what()));
  }
  Print(stderr, "ERROR: Unknown operation: " + command.operation + "\n" + kUsage);
  return 1;
}
