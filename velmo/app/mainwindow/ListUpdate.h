#pragma once
#include <QWidget>

namespace velmo {

// Redrawing of the list is suspended for a bulk change and resumes however the change ends.
class ListUpdate {
 public:
  explicit ListUpdate(QWidget* list) : list_(list), wasEnabled_(list->updatesEnabled()) {
    list_->setUpdatesEnabled(false);
  }
  ~ListUpdate() { list_->setUpdatesEnabled(wasEnabled_); }
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

 private:
  QWidget* list_;
  bool wasEnabled_;
};

}  // namespace velmo
