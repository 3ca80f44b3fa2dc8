#pragma once
// A small tmpfs mounted on a temporary folder, filled and then made read-only, so that even root
// cannot write there (tests run as root, which permission bits do not stop). Tests skip when the
// mount is not permitted.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velmo::test {

class ReadOnlyMount {
 public:
  ReadOnlyMount();
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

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
