/*
 * Adds the widget as a page of the tab widget and looks up its index afresh on each call, so
 * moving or inserting other pages leaves no stale index.
 */
#include "velmo/options/TabSheet.h"

#include <QTabWidget>

namespace velmo {

TTabSheet::TTabSheet(QTabWidget* pageControl, const QString& objectName, const QString& caption)
    : pageControl_(pageControl) {
  setObjectName(objectName);
  pageControl_->addTab(this, caption);
}

int TTabSheet::tabIndex() const { return pageControl_->indexOf(this); }

void TTabSheet::setTabVisible(bool visible) { pageControl_->setTabVisible(tabIndex(), visible); }

bool TTabSheet::isTabVisible() const { return pageControl_->isTabVisible(tabIndex()); }

}  // namespace velmo
