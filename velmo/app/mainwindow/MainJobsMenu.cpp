// The Options menu's "Jobs at once": how many jobs a run encodes side by side. The choice is kept in
// JobsAtOnce, stored at shutdown, and applies from the next run on.
#include "velmo/app/mainwindow/Main.h"

#include <QActionGroup>
#include <QMenu>
#include <QThread>
#include <algorithm>

namespace velmo {
namespace {

// The fixed counts offered besides one per core, each shown where it is below the core count.
constexpr int kJobCounts[] = {1, 2, 4, 8};

}  // namespace

void TVelmoMain::CreateJobsMenu() {
  JobsMenu = new QMenu(QStringLiteral("Jobs at once"), this);
  JobsMenu->setObjectName(QStringLiteral("JobsMenu"));
  JobsGroup = new QActionGroup(this);
  JobsGroup->setExclusive(true);

  const auto addItem = [this](const QString& name, const QString& caption, int jobs) {
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setData(jobs);
    JobsGroup->addAction(item);
    JobsMenu->addAction(item);
    return item;
  };
  JobsPerCoreItem = addItem(QStringLiteral("JobsPerCoreItem"), QStringLiteral("One per core"), 0);
  const int cores = QThread::idealThreadCount();
  for (const int jobs : kJobCounts)
    if (jobs < cores) addItem(QStringLiteral("Jobs%1Item").arg(jobs), QString::number(jobs), jobs);
  connect(JobsGroup, &QActionGroup::triggered, this, [this](QAction* item) {
    JobsAtOnce = item->data().toInt();
    jobsToStore_.reset();  // a choice of the menu is stored, whatever the command line said
  });
  ShowCoreCountInJobsMenu();
}

void TVelmoMain::ShowJobsAtOnce() {
  const QList<QAction*> items = JobsGroup->actions();
  const auto chosen = std::find_if(items.begin(), items.end(),
                                   [this](const QAction* item) { return item->data().toInt() == JobsAtOnce; });
  if (chosen != items.end()) {
    (*chosen)->setChecked(true);
    return;
  }
  // A stored count the menu does not offer still shows as the choice.
  auto* item = new QAction(QString::number(JobsAtOnce), this);
  item->setCheckable(true);
  item->setData(JobsAtOnce);
  JobsGroup->addAction(item);
  JobsMenu->addAction(item);
  item->setChecked(true);
}

void TVelmoMain::ShowCoreCountInJobsMenu() {
  // The caption is translatable; the count it stands for is added to whatever text it has.
  const QString count = QStringLiteral(" (%1)").arg(JobsPerCore());
  if (!JobsPerCoreItem->text().endsWith(count)) JobsPerCoreItem->setText(JobsPerCoreItem->text() + count);
}

}  // namespace velmo
