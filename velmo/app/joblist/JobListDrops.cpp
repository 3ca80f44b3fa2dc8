#include "velmo/app/joblist/JobListDrops.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace velmo {

JobListDrops::JobListDrops(QAbstractItemView& list, std::function<bool()> accepting)
    : QObject(&list), accepting_(std::move(accepting)) {
  // The view's own drag and drop would move rows; only the viewport's events are taken here.
  list.setDragDropMode(QAbstractItemView::DropOnly);
  list.setAcceptDrops(true);
  list.viewport()->setAcceptDrops(true);
  list.viewport()->installEventFilter(this);
}

namespace {

// A file manager sends a name's bytes percent-encoded (caf%E9.wav); QUrl reads them as UTF-8 and
// loses the others, so a name on this machine is taken from its bytes.
QString LocalPathOf(const QUrl& url) {
  if (!url.host().isEmpty()) return url.toLocalFile();
  return PathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

}  // namespace

QStringList JobListDrops::LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !LocalPathOf(url).isEmpty()) paths << LocalPathOf(url);
  return paths;
}

bool JobListDrops::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (accepting_() && !LocalPaths(drag->mimeData()).isEmpty()) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      // Returning true for a refused drag too keeps the event from the view, whose own handling
      // could answer it differently.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = LocalPaths(drop->mimeData());
      // Checked again because the answer may have changed since the last move.
      if (!accepting_() || paths.isEmpty()) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      emit Dropped(paths);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace velmo
