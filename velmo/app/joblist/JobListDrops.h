#pragma once
// Files and folders dropped on the job list. Watches the list's viewport: a drag of local files or
// folders is offered the copy action while drops are accepted, and a drop hands over their paths.

#include <QObject>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QMimeData;

namespace velmo {

class JobListDrops final : public QObject {
  Q_OBJECT
 public:
  // accepting: whether drops are taken now (not during a run).
  JobListDrops(QAbstractItemView& list, std::function<bool()> accepting);

  // The local paths a drag carries, in its order; empty when it carries none.
  static QStringList LocalPaths(const QMimeData* data);

 signals:
  void Dropped(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> accepting_;
};

}  // namespace velmo
