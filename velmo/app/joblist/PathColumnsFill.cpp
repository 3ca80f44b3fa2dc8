#include "velmo/app/joblist/PathColumnsFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace velmo {

PathColumnsFill::PathColumnsFill(QTableView& view, QList<int> columns)
    : QObject(&view), view_(view), viewport_(view.viewport()), columns_(std::move(columns)) {
  view_.horizontalHeader()->setStretchLastSection(false);
  viewport_->installEventFilter(this);
  connect(view_.horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int) { ColumnResized(column); });
}

bool PathColumnsFill::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's events go on while the view is destroyed, when the view is no view any more:
  // only its resizes, which never come then, reach the view.
  if (watched == viewport_ && event->type() == QEvent::Resize) Fill();
  return false;
}

void PathColumnsFill::ColumnResized(int column) {
  if (filling_) return;
  // A path column sized by the user (or by the stored layout) takes that width as its own.
  if (columns_.contains(column)) added_[column] = 0;
  Fill();
}

void PathColumnsFill::Fill() {
  if (filling_ || columns_.isEmpty()) return;
  const QHeaderView& header = *view_.horizontalHeader();
  int total = 0;
  for (int column = 0; column < header.count(); ++column)
    if (!header.isSectionHidden(column)) total += header.sectionSize(column);
  int spare = viewport_->width() - total;
  if (spare == 0) return;
  filling_ = true;
  const int count = int(columns_.size());
  if (spare > 0) {
    for (int position = 0; position < count; ++position) {
      const int column = columns_[position];
      const int share = spare / count + (position < spare % count ? 1 : 0);
      view_.setColumnWidth(column, header.sectionSize(column) + share);
      added_[column] += share;
    }
  } else {
    // Narrower: each column gives back its part of what it was given, the others' rest after.
    int owed = -spare;
    for (int round = 0; round < 2 && owed > 0; ++round)
      for (int position = 0; position < count && owed > 0; ++position) {
        const int column = columns_[position];
        const int wanted = round == 0 ? (owed + count - position - 1) / (count - position) : owed;
        const int take = std::min({added_[column], wanted, owed});
        if (take <= 0) continue;
        view_.setColumnWidth(column, header.sectionSize(column) - take);
        added_[column] -= take;
        owed -= take;
      }
  }
  filling_ = false;
}

}  // namespace velmo
