#pragma once
// Folder trees for the directory panel's tests, a way to make a folder unreadable even for root,
// and a watch on a label's text while a scan handles events.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <linux/capability.h>

namespace velmo::test {

// Makes the folder (and those above it) below root; returns its path.
QString MakeFolder(const QString& root, const QString& relative);

// count copies of one short 8 kHz mono WAV below root, perFolder in each folder of a two-level
// nesting (root/dNN/eNN/fNNNN.wav); returns their paths.
QStringList MakeWavTree(const QString& root, int count, int perFolder);

// While it lives, the calling thread reads folders as an ordinary user would: root's power to pass
// permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is out of its effective set. Tests run as
// root, so a folder of mode 000 is unreadable only this way.
class WithoutFileOverride {
 public:
  WithoutFileOverride();
  ~WithoutFileOverride();
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
  bool active() const { return active_; }

 private:
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
  bool active_ = false;
};

// Records each new text of a label whenever the event loop gets a turn (a scan lets it run after
// every file it finds).
class LabelWatch {
 public:
  explicit LabelWatch(QLabel* label);
  ~LabelWatch();
  QStringList texts;

 private:
  void Look();
  QPointer<QLabel> label_;
  QTimer timer_;
};

// The number after "<prefix>: " in a counter text, or -1 when the text is not a counter.
int CounterValue(const QString& text, const QString& prefix);

}  // namespace velmo::test
