#pragma once
// The job list's spare width goes to its path columns: whenever the list is wider than its columns,
// the difference is shared out between the given columns, and taken back from them (never below the
// width they had of their own) when the list gets narrower. A column the user sizes keeps that size
// as its own.

#include <QList>
#include <QObject>
#include <map>

class QTableView;
class QWidget;

namespace velmo {

class PathColumnsFill final : public QObject {
 public:
  // Watches the view (and is owned by it); columns: the ones that take the spare width.
  PathColumnsFill(QTableView& view, QList<int> columns);

  // Shares out or takes back the difference between the list's width and its columns' widths.
  void Fill();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ColumnResized(int column);

  QTableView& view_;
  QWidget* const viewport_;  // the view's, kept: it is not asked of a view being destroyed
  QList<int> columns_;
  std::map<int, int> added_;  // pixels each column has been given beyond its own width
  bool filling_ = false;
};

}  // namespace velmo
