#include "velmo/app/joblist/PathColumnsFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace velmo {

PathColumnsFill::PathColumnsFill(QTableView& view, QList<int> columns)
    : QObject(&view), view_(view), viewport_(view.viewport()), columns_(std::move(columns)) {
  QHeaderView& header = *view_.horizontalHeader();
  header.setStretchLastSection(false);
  for (int column = 0; column < header.count(); ++column) firstWidth_[column] = header.sectionSize(column);
  viewport_->installEventFilter(this);
  connect(&header, &QHeaderView::sectionResized, this, [this](int column, int, int) { ColumnResized(column); });
}

bool PathColumnsFill::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's events go on while the view is destroyed, when the view is no view any more:
  // only its resizes, which never come then, reach the view.
  if (watched == viewport_ && event->type() == QEvent::Resize) Fit(/*mayGiveWay=*/true);
  return false;
}

int PathColumnsFill::OwnWidth(int column) const {
  const auto amount = [column](const std::map<int, int>& of) {
    const auto found = of.find(column);
    return found == of.end() ? 0 : found->second;
  };
  return view_.horizontalHeader()->sectionSize(column) - amount(added_) + amount(gaveWay_);
}

void PathColumnsFill::ColumnResized(int column) {
  if (filling_) return;
  // A column sized by the user (or by the stored layout) takes that width as its own; one the user
  // widens stays as wide, the list scrolling if need be.
  added_[column] = 0;
  gaveWay_[column] = 0;
  Fit(/*mayGiveWay=*/false);
}

void PathColumnsFill::Show(int column, int width) {
  filling_ = true;
  view_.setColumnWidth(column, width);
  filling_ = false;
}

void PathColumnsFill::Fill() { Fit(/*mayGiveWay=*/true); }

void PathColumnsFill::Fit(bool mayGiveWay) {
  if (filling_ || columns_.isEmpty()) return;
  const QHeaderView& header = *view_.horizontalHeader();
  int total = 0;
  for (int column = 0; column < header.count(); ++column)
    if (!header.isSectionHidden(column)) total += header.sectionSize(column);
  int spare = viewport_->width() - total;
  if (spare == 0) return;
  const int count = int(columns_.size());
  if (spare > 0) {
    // Room comes back: first to the columns that gave way, then the rest to the path columns.
    for (auto& [column, gave] : gaveWay_) {
      const int back = std::min(gave, spare);
      if (back <= 0) continue;
      Show(column, header.sectionSize(column) + back);
      gave -= back;
      spare -= back;
    }
    for (int position = 0; position < count && spare > 0; ++position) {
      const int column = columns_[position];
      const int share = spare / (count - position) + (spare % (count - position) ? 1 : 0);
      Show(column, header.sectionSize(column) + share);
      added_[column] += share;
      spare -= share;
    }
    return;
  }
  // Narrower: each path column gives back its part of what it was given, the others' rest after.
  int owed = -spare;
  for (int round = 0; round < 2 && owed > 0; ++round)
    for (int position = 0; position < count && owed > 0; ++position) {
      const int column = columns_[position];
      const int wanted = round == 0 ? (owed + count - position - 1) / (count - position) : owed;
      const int take = std::min({added_[column], wanted, owed});
      if (take <= 0) continue;
      Show(column, header.sectionSize(column) - take);
      added_[column] -= take;
      owed -= take;
    }
  if (!mayGiveWay) return;
  // Still too narrow: the columns wider than their first width give way, the path columns first.
  QList<int> order = columns_;
  for (int column = 0; column < header.count(); ++column)
    if (!order.contains(column)) order << column;
  for (const int column : order) {
    if (owed <= 0) break;
    if (header.isSectionHidden(column)) continue;
    const int take = std::min(header.sectionSize(column) - firstWidth_[column], owed);
    if (take <= 0) continue;
    Show(column, header.sectionSize(column) - take);
    gaveWay_[column] += take;
    owed -= take;
  }
}

}  // namespace velmo
