// What the window tells at the end of a run: the summary in the status band, and the same as a
// desktop notification when the user is looking elsewhere.
#include "velmo/app/desktop/DesktopNotification.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/run/RunSummary.h"

#include <QGuiApplication>
#include <QLabel>

namespace velmo {

void TVelmoMain::ShowRunEndNotice(const RunCounts& counts) {
  const QString summary = RunSummaryText(Texts.runSummary, counts);
  RunSummaryLabel->setText(summary);
  RunSummaryLabel->setToolTip(summary);  // the whole of it where the band cuts it short
  if (!isActiveWindow()) NotifyDesktop(QStringLiteral("Velmo"), summary);
}

}  // namespace velmo
