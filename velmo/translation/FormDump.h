#pragma once
// TObjectTranslate applies one element of a language file to a live form. The element mirrors the
// form: its attributes are properties of the object, a first child "Components" lists components by
// their names (objectName, without regard to case), and a first child whose "Type" is "Collection"
// sets the items of the collection property it is named after, by position.

#include "velmo/translation/Collections.h"
#include "velmo/translation/LanguageDocument.h"

#include <QDomElement>
#include <QObject>
#include <QString>
#include <optional>

namespace velmo {

class TObjectTranslate {
 public:
  // root may be null: then nothing is translated and no variable is found. The document owns the
  // elements and must outlive the translator. collections finds collections beyond the standard
  // ones (StandardCollection).
  TObjectTranslate(const LanguageDocument& document, const QDomElement& root,
                   CollectionLookup collections = {});

  // TranslateObject(form, root) when a form is given.
  void TranslateForm(QObject* form);
  void TranslateObject(QObject& instance, const QDomElement& element);
  // Each child of a "Components" element applies to the component of owner that has its "Name".
  void TranslateComponents(QObject& owner, const QDomElement& components);
  // The children of the collection element's first child apply to the items, by position.
  void TranslateCollection(TranslatableCollection& collection, const QDomElement& element);
  // The "Value" of the root's XStoredVariables child named name; value is left alone when absent.
  void ReadStoredVariable(const QString& name, QString& value) const;
  // The same "Value"; nothing when the file lacks it.
  std::optional<QString> StoredVariable(const QString& name) const;

 private:
  void TranslateItem(TranslatableCollection& collection, int index, const QDomElement& element);
  bool IsCollectionElement(const QDomElement& element) const;
  std::unique_ptr<TranslatableCollection> FindCollection(QObject& owner, const QString& name) const;

  const LanguageDocument& document_;
  QDomElement FRoot;
  CollectionLookup collections_;
};

// The component of owner named name (without regard to case), at any depth below owner. Another
// form below owner (a dialog parented to the main window) keeps its components to itself.
QObject* FindOwnedComponent(QObject& owner, const QString& name);

}  // namespace velmo
