#pragma once
// Collections the language file reaches by position: an element whose "Type" is "Collection" names
// a collection property of its object (the list view's Columns), and its items' attributes set the
// properties of the items in order.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAbstractItemView;

namespace velmo {

class TranslatableCollection {
 public:
  virtual ~TranslatableCollection() = default;
  virtual int count() const = 0;
  // Sets a property of item index from its text. False when the items have no such property (the
  // attribute is skipped); throws TranslationError when the text does not convert.
  virtual bool setItemProperty(int index, const QString& name, const QString& text) = 0;
};

// The collection property `name` of `owner` (matched without regard to case); nullptr when the
// object has none.
using CollectionLookup =
    std::function<std::unique_ptr<TranslatableCollection>(QObject& owner, const QString& name)>;

// The columns of a table or tree view as a list view's Columns: Caption is the header text (through
// the model's setHeaderData, so the model must accept horizontal display-role header data) and
// Width the column's width in pixels.
class ViewColumns final : public TranslatableCollection {
 public:
  explicit ViewColumns(QAbstractItemView& view) : view_(view) {}
  int count() const override;
  bool setItemProperty(int index, const QString& name, const QString& text) override;

 private:
  QAbstractItemView& view_;
};

// The collections every form has: "Columns" of a table or tree view.
std::unique_ptr<TranslatableCollection> StandardCollection(QObject& owner, const QString& name);

}  // namespace velmo
