#pragma once
// A small tmpfs of its own, mounted on a temporary folder: a file system that fills up after a few
// hundred kilobytes, or that even root cannot write once it is remounted read-only (permission bits
// do not stop root). Tests skip when the mount is not permitted.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velmo::test {

class TmpfsMount {
 public:
  // size as mount(8) takes it: "1m", "256k".
  explicit TmpfsMount(const char* size);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  QString error() const { return error_; }
  QString root() const { return dir_.path(); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  // Writes a file while the mount is still writable.
  void add(const QString& name, const QByteArray& bytes);
  // Fills the mount with a file named "filler" until only about leaveFree bytes are free.
  void fill(qint64 leaveFree);
  bool makeReadOnly();

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString error_;
};

}  // namespace velmo::test
