/*
 * Assigns a property of a Qt object from a name and a text that come from a language file. The
 * name first goes through a table whose rows pair it with a test on the object; a matching row
 * either runs its own function or names the Qt property to use. Without a match the name itself is
 * looked up in the object's meta-object. The text is then converted to the property's type and
 * written, and a text that does not fit raises an error naming the object.
 */
#include "velmo/translation/PropertyAliases.h"

#include "velmo/translation/TranslationError.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

namespace velmo {
namespace {

QString Describe(const QObject& target) {
  return target.objectName().isEmpty() ? QString::fromLatin1(target.metaObject()->className())
                                        : target.objectName();
}

[[noreturn]] void RefuseValue(const QObject& target, const QString& name, const QString& text) {
  throw TranslationError(QStringLiteral("\"%1\" is not a valid value for %2 of %3")
                             .arg(text, name, Describe(target)));
}

// The tab widget that shows the widget as one of its pages, and the page's index.
QTabWidget* TabPageOwner(const QObject& object, int* index) {
  const auto* page = qobject_cast<const QWidget*>(&object);
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent, not its parent.
  if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget())) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
  if (!tabs) return nullptr;
  *index = tabs->indexOf(const_cast<QWidget*>(page));
  // indexOf gives -1 for a widget that is not one of the pages; such a widget falls through to the
  // later Caption rows.
  return *index >= 0 ? tabs : nullptr;
}

bool IsTabPage(const QObject& o) {
  int index = -1;
  return TabPageOwner(o, &index) != nullptr;
}
bool IsTitled(const QObject& o) { return qobject_cast<const QMenu*>(&o) || qobject_cast<const QGroupBox*>(&o); }
bool IsTexted(const QObject& o) {
  return qobject_cast<const QAction*>(&o) || qobject_cast<const QLabel*>(&o) ||
         qobject_cast<const QAbstractButton*>(&o);
}
bool IsWindowTitled(const QObject& o) {
  const auto* w = qobject_cast<const QWidget*>(&o);
  // Tool bars and dock widgets are named apart because they show a windowTitle even while docked,
  // when isWindow() is false.
  return w && (w->isWindow() || qobject_cast<const QToolBar*>(w) || qobject_cast<const QDockWidget*>(w));
}
bool IsHinted(const QObject& o) { return o.isWidgetType() || qobject_cast<const QAction*>(&o); }
bool HoldsItemList(const QObject& o) {
  if (qobject_cast<const QComboBox*>(&o) || qobject_cast<const QListWidget*>(&o)) return true;
  // A radio group is a group box of radio buttons.
  return qobject_cast<const QGroupBox*>(&o) && o.findChild<QRadioButton*>() != nullptr;
}

void SetTabText(QObject& page, const QString& text) {
  int index = -1;
  if (QTabWidget* tabs = TabPageOwner(page, &index)) tabs->setTabText(index, text);
}

void RefuseItemList(QObject& target, const QString& text) {
  throw TranslationError(QStringLiteral("Items of %1 is an object property and cannot be set from "
                                        "the text \"%2\"")
                             .arg(Describe(target), text));
}

struct Alias {
  const char* name;                          // as the language file names it
  bool (*appliesTo)(const QObject&);
  const char* qtProperty;                    // the Qt property it stands for, or
  void (*assign)(QObject&, const QString&);  // what assigning it does
};

// Checked in order: the first entry whose name and kind of object match decides.
constexpr Alias kAliases[] = {
    {"Caption", IsTabPage, nullptr, SetTabText},
    {"Caption", IsTitled, "title", nullptr},
    {"Caption", IsTexted, "text", nullptr},
    {"Caption", IsWindowTitled, "windowTitle", nullptr},
    {"Hint", IsHinted, "toolTip", nullptr},
    {"Items", HoldsItemList, nullptr, RefuseItemList},
};

std::optional<QMetaProperty> FindProperty(const QObject& target, const QString& name) {
  const QMetaObject* meta = target.metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    // Inherited properties come first in the index order, so a base class's property wins over a
    // subclass's one that differs only in case.
    if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) return p;
  }
  return std::nullopt;
}

QVariant ConvertText(const QObject& target, const QMetaProperty& property, const QString& name,
                     const QString& text) {
  if (property.isEnumType()) {
    const QMetaEnum e = property.enumerator();
    bool ok = false;
    const QByteArray key = text.toLatin1();
    // Keys are matched with regard to case, unlike property names. A flag property also takes
    // several keys joined by a bar, such as "AlignLeft|AlignTop".
    int value = property.isFlagType() ? e.keysToValue(key.constData(), &ok)
                                      : e.keyToValue(key.constData(), &ok);
    // Text that is no key may still be the value as a decimal number, such as "2".
    if (!ok) value = text.toInt(&ok);
    if (!ok) RefuseValue(target, name, text);
    return value;
  }
  const QMetaType type = property.metaType();
  // Tested before any conversion, so that the message says the property holds an object instead of
  // calling the text invalid.
  if (type.flags() & QMetaType::PointerToQObject)
    throw TranslationError(QStringLiteral("%1 of %2 is an object property and cannot be set from "
                                          "the text \"%3\"")
                               .arg(name, Describe(target), text));
  switch (type.id()) {
    case QMetaType::QString:
      return text;
    case QMetaType::Bool:
      // Only the two names; anything else would silently count as true.
      if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
      if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
      // Does not return, so control cannot run on into the default case.
      RefuseValue(target, name, text);
    default: {
      QVariant value(text);
      // For an int property "12" converts to 12, while "abc" fails and is refused.
      if (!value.convert(type)) RefuseValue(target, name, text);
      return value;
    }
  }
}

}  // namespace

bool AssignProperty(QObject& target, const QString& name, const QString& text) {
  QString qtName;
  // Row order matters: a group box that is also a tab page meets the tab row first, so its Caption
  // changes the tab's text and leaves the box's own title alone.
  for (const Alias& alias : kAliases) {
    if (name.compare(QLatin1String(alias.name), Qt::CaseInsensitive) != 0 || !alias.appliesTo(target))
      continue;
    if (alias.assign) {
      alias.assign(target, text);
      return true;
    }
    qtName = QString::fromLatin1(alias.qtProperty);
    break;
  }
  const std::optional<QMetaProperty> property = FindProperty(target, qtName.isEmpty() ? name : qtName);
  // Decided before the text is converted, so a bad value for a missing or read-only property is
  // skipped without an error.
  if (!property || !property->isWritable()) return false;
  // Conversion gets the name from the file, not the Qt one, so an error speaks of Caption where
  // the property is title.
  if (!property->write(&target, ConvertText(target, *property, name, text)))
    RefuseValue(target, name, text);
  return true;
}

}  // namespace velmo
