/*
 * Lets a language file set header texts through a view's model and column widths through its
 * header widget. Unknown properties give false, and only a Width that is no number throws.
 */
#include "velmo/translation/Collections.h"

#include "velmo/translation/TranslationError.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace velmo {
namespace {

QHeaderView* ColumnHeader(QAbstractItemView& view) {
  if (auto* table = qobject_cast<QTableView*>(&view)) return table->horizontalHeader();
  if (auto* tree = qobject_cast<QTreeView*>(&view)) return tree->header();
  return nullptr;
}

}  // namespace

int ViewColumns::count() const {
  QAbstractItemModel* model = view_.model();
  // Without a model there are no columns, so TranslateCollection applies no items.
  return model ? model->columnCount() : 0;
}

bool ViewColumns::setItemProperty(int index, const QString& name, const QString& text) {
  if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
    QAbstractItemModel* model = view_.model();
    return model && model->setHeaderData(index, Qt::Horizontal, text, Qt::DisplayRole);
  }
  if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) {
    bool ok = false;
    const int width = text.toInt(&ok);
    // Checked before the header is looked up, so "12px" throws even for a view without one, while
    // "-1" converts and is skipped below.
    if (!ok)
      throw TranslationError(QStringLiteral("\"%1\" is not a valid value for Width of column %2 of %3")
                                 .arg(text)
                                 .arg(index)
                                 .arg(view_.objectName()));
    QHeaderView* header = ColumnHeader(view_);
    // Negative widths ask a list view to size the column itself; a header has no such setting.
    if (!header || width < 0) return false;
    // The index is the logical one, so a column dragged elsewhere still gets its own width.
    header->resizeSection(index, width);
    return true;
  }
  return false;
}

std::unique_ptr<TranslatableCollection> StandardCollection(QObject& owner, const QString& name) {
  auto* view = qobject_cast<QAbstractItemView*>(&owner);
  // Other owners and names give nullptr, which TranslateObject turns into an error.
  if (view && name.compare(QLatin1String("Columns"), Qt::CaseInsensitive) == 0)
    return std::make_unique<ViewColumns>(*view);
  return nullptr;
}

}  // namespace velmo
