/*
 * Builds the folder trees and the process state that folder scan tests need, and reads what a scan
 * shows. Tree makers throw when the disk refuses, so a test never goes on with half a tree. The
 * capability guard saves, lowers and restores one thread's rights, and the label watch polls from
 * a timer.
 */
#include "tests/app/dirpanel/ScanFixtures.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmo::test {

QString MakeFolder(const QString& root, const QString& relative) {
  if (!QDir(root).mkpath(relative)) throw std::runtime_error("mkpath failed: " + relative.toStdString());
  return QDir(root).filePath(relative);
}

QStringList MakeWavTree(const QString& root, int count, int perFolder) {
  const QString model = QDir(root).filePath(QStringLiteral("model.tmp"));
  WriteWav(model, 8000, 1, 0.01);
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    // With perFolder 50, file 537 gets folder 10 and so lands in d01/e00/f00537.wav.
    const int folder = i / perFolder;
    const QString relative = QString::asprintf("d%02d/e%02d", folder / 10, folder % 10);
    const QString path = QDir(MakeFolder(root, relative)).filePath(QString::asprintf("f%05d.wav", i));
    if (!QFile::copy(model, path)) throw std::runtime_error("copy failed: " + path.toStdString());
    paths << path;
  }
  QFile::remove(model);
  return paths;
}

namespace {

// Both capabilities have numbers below 32, so their bits lie in element 0 of the data array.
constexpr uint32_t kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool Capabilities(__user_cap_data_struct* data, bool set) {
  // Pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

WithoutFileOverride::WithoutFileOverride() {
  if (!Capabilities(saved_, false)) return;
  __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
  std::copy(std::begin(saved_), std::end(saved_), std::begin(reduced));
  // Only the effective set shrinks; the permitted set keeps the bits, which lets the destructor
  // raise them again.
  reduced[0].effective &= ~kOverrideBits;
  active_ = Capabilities(reduced, true);
}

WithoutFileOverride::~WithoutFileOverride() {
  if (active_) Capabilities(saved_, true);
}

LabelWatch::LabelWatch(QLabel* label) : label_(label) {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
  timer_.start();
}

LabelWatch::~LabelWatch() { timer_.stop(); }

void LabelWatch::Look() {
  // A text that returns after another one is recorded again.
  if (label_ && (texts.isEmpty() || texts.last() != label_->text())) texts << label_->text();
}

int CounterValue(const QString& text, const QString& prefix) {
  const QString head = prefix + QStringLiteral(": ");
  if (!text.startsWith(head)) return -1;
  bool ok = false;
  const int value = text.mid(head.size()).toInt(&ok);
  return ok ? value : -1;
}

}  // namespace velmo::test
