#pragma once
// Helpers of the registry tests: hand-made hive files and a read-only file system to put one on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velmo::test {

inline const QString kSettingsKey = QStringLiteral("Software\\Corvina\\MP3 Encoder");
inline const QString kSettingsKeyFull = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder");

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs velmo-reg from the build's binary folder; returns its exit code.
int VelmoReg(const QStringList& arguments, QByteArray* output = nullptr);

// A small tmpfs mounted on a temporary folder, filled and then made read-only, so that even root
// cannot write there. Tests skip when the mount is not permitted.
class ReadOnlyMount {
 public:
  ReadOnlyMount();
  ~ReadOnlyMount();
  bool mounted() const { return mounted_; }
  QString error() const { return error_; }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // Writes a file while the mount is still writable.
  void add(const QString& name, const QByteArray& bytes);
  bool makeReadOnly();

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString error_;
};

}  // namespace velmo::test
