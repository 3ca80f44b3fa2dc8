#pragma once
// The job list's columns follow its width. Whenever the list is wider than its columns, the
// difference is shared out between the path columns, and taken back from them when the list gets
// narrower. A column the user sizes (or the stored layout or a language file) keeps that size as its
// own; when the window gets too narrow for the columns, a column wider than its first width gives
// way, down to that width, so that no width of its own pushes the other columns out of view, and
// gets its width back when the room returns. What is stored is each column's own width, never what
// it was given or gave way.

#include <QList>
#include <QObject>
#include <map>

class QTableView;
class QWidget;

namespace velmo {

class PathColumnsFill final : public QObject {
 public:
  // Watches the view (and is owned by it); columns: the ones that take the spare width. The
  // columns' widths at this point are their first widths, below which none gives way.
  PathColumnsFill(QTableView& view, QList<int> columns);

  // Shares out or takes back the difference between the list's width and its columns' widths.
  void Fill();

  // The width the column has of its own: as shown, without what it was given or gave way.
  int OwnWidth(int column) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ColumnResized(int column);
  // mayGiveWay: the list itself got narrower (not a column wider), so columns may give way.
  void Fit(bool mayGiveWay);
  // Sets a column's shown width without taking it as its own.
  void Show(int column, int width);

  QTableView& view_;
  QWidget* const viewport_;  // the view's, kept: it is not asked of a view being destroyed
  QList<int> columns_;
  std::map<int, int> firstWidth_;
  std::map<int, int> added_;     // pixels each path column has been given beyond its own width
  std::map<int, int> gaveWay_;   // pixels each column gave way below its own width
  bool filling_ = false;
};

}  // namespace velmo
