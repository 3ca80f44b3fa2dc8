#pragma once
// A page of a QTabWidget that can show and hide its own tab, as a page control's sheet does.

#include <QWidget>

class QTabWidget;

namespace velmo {

class TTabSheet : public QWidget {
  Q_OBJECT

 public:
  // Adds the page to the tab widget with the given caption.
  TTabSheet(QTabWidget* pageControl, const QString& objectName, const QString& caption);

  // Shows or hides the page's tab (the page itself stays in the tab widget).
  void setTabVisible(bool visible);
  bool isTabVisible() const;

 private:
  int tabIndex() const;
  QTabWidget* pageControl_;
};

}  // namespace velmo
