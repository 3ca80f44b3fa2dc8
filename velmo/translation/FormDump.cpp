/*
 * Applies a language file's elements to live objects by recursion. An object's attributes are set
 * first; then its first child element decides whether components, found by name, or collection
 * items, matched by position, follow. A component that is not found is skipped, but an unknown
 * collection throws, and what was set before the throw stays set. Stored variables are read from
 * the root and touch no object.
 */
#include "velmo/translation/FormDump.h"

#include "velmo/translation/PropertyAliases.h"
#include "velmo/translation/TranslationError.h"

#include <QDialog>
#include <QMainWindow>

#include <algorithm>

namespace velmo {
namespace {

// The marker words are matched exactly; every other name without regard to case.
const QString kComponents = QStringLiteral("Components");
const QString kCollection = QStringLiteral("Collection");

bool IsOtherForm(const QObject& object) {
  return qobject_cast<const QDialog*>(&object) || qobject_cast<const QMainWindow*>(&object);
}

bool IsNameAttribute(const QString& name) {
  return name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QObject* FindOwnedComponent(QObject& owner, const QString& name) {
  // An empty name would otherwise match the first child that has no objectName.
  if (name.isEmpty()) return nullptr;
  for (QObject* child : owner.children()) {
    // Skips the form itself along with its children, so a dialog's own name is not found either.
    if (IsOtherForm(*child)) continue;
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return child;
    // Depth first: a match inside the first child wins over a second child of the same name.
    if (QObject* found = FindOwnedComponent(*child, name)) return found;
  }
  return nullptr;
}

TObjectTranslate::TObjectTranslate(const LanguageDocument& document, const QDomElement& root,
                                   CollectionLookup collections)
    : document_(document), FRoot(root), collections_(std::move(collections)) {}

void TObjectTranslate::TranslateForm(QObject* form) {
  if (form) TranslateObject(*form, FRoot);
}

void TObjectTranslate::TranslateObject(QObject& instance, const QDomElement& element) {
  if (element.isNull()) return;
  for (const auto& [name, value] : document_.attributes(element)) {
    // The name selects the component; it never renames it.
    if (IsNameAttribute(name)) continue;
    AssignProperty(instance, name, value);
  }
  // Only the first child element is looked at; siblings behind it have no effect.
  const QDomElement first = element.firstChildElement();
  if (first.isNull()) return;
  if (first.tagName() == kComponents) TranslateComponents(instance, first);
  if (IsCollectionElement(first)) {
    std::unique_ptr<TranslatableCollection> collection = FindCollection(instance, first.tagName());
    if (!collection)
      throw TranslationError(QStringLiteral("%1 has no collection property %2")
                                 .arg(instance.objectName(), first.tagName()));
    TranslateCollection(*collection, first);
  }
}

void TObjectTranslate::TranslateComponents(QObject& owner, const QDomElement& components) {
  for (const QDomElement& child : ChildElements(components)) {
    // The child's tag name plays no part in the match; without a Name the child is skipped.
    const std::optional<QString> name = document_.attribute(child, QStringLiteral("Name"));
    if (!name) continue;
    if (QObject* target = FindOwnedComponent(owner, *name)) TranslateObject(*target, child);
  }
}

void TObjectTranslate::TranslateCollection(TranslatableCollection& collection,
                                           const QDomElement& element) {
  // Items lie two levels below the collection element. If the level between is absent, the null
  // element has no children and n is 0.
  const QList<QDomElement> items = ChildElements(element.firstChildElement());
  // Five items for three columns give n = 3 and the last two are ignored; two items leave the
  // third column as it was.
  const int n = std::min(int(items.size()), collection.count());
  for (int i = 0; i < n; ++i) TranslateItem(collection, i, items[i]);
}

void TObjectTranslate::TranslateItem(TranslatableCollection& collection, int index,
                                     const QDomElement& element) {
  // The result is dropped, so a property the items lack is skipped. Unlike in TranslateObject,
  // Name is passed on like the others.
  for (const auto& [name, value] : document_.attributes(element))
    collection.setItemProperty(index, name, value);
  // Items own no components, and the items we know hold no collections of their own.
  const QDomElement first = element.firstChildElement();
  // Thrown after the item's own attributes have been applied.
  if (!first.isNull() && IsCollectionElement(first))
    throw TranslationError(QStringLiteral("Item %1 has no collection property %2")
                               .arg(index)
                               .arg(first.tagName()));
}

void TObjectTranslate::ReadStoredVariable(const QString& name, QString& value) const {
  if (const std::optional<QString> text = StoredVariable(name)) value = *text;
}

std::optional<QString> TObjectTranslate::StoredVariable(const QString& name) const {
  // A null root yields null elements here, so the variable counts as absent.
  const QDomElement variable = ChildNamed(ChildNamed(FRoot, QStringLiteral("XStoredVariables")), name);
  if (variable.isNull()) return std::nullopt;
  // A Value that is present but empty gives an empty string, not nullopt, so ReadStoredVariable
  // overwrites with it.
  return document_.attribute(variable, QStringLiteral("Value"));
}

bool TObjectTranslate::IsCollectionElement(const QDomElement& element) const {
  // An element without a Type gives nullopt, which equals no string.
  return document_.attribute(element, QStringLiteral("Type")) == kCollection;
}

std::unique_ptr<TranslatableCollection> TObjectTranslate::FindCollection(QObject& owner,
                                                                         const QString& name) const {
  // The caller's lookup goes first, so it can replace a standard collection of the same name.
  if (collections_)
    if (std::unique_ptr<TranslatableCollection> found = collections_(owner, name)) return found;
  return StandardCollection(owner, name);
}

}  // namespace velmo
