/*
 * Pairs each text in a parsed language file with a closure that reads what the window currently
 * shows for it. TextsOfFile walks the two form mirrors and then the stored variables, finds each
 * component by name, and hands its attributes and list columns to helpers that append to one
 * shared vector. The closures hold raw pointers into the window and its dialog, so the window must
 * outlive the returned texts. They read at call time, which lets a test collect the texts once and
 * compare them before and after a translation. Missing components and undisplayable attributes are
 * reported as test failures without ending the walk.
 */
#include "tests/app/language/FileTexts.h"

#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/options/PropertiesPopup.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// Walks up the parent chain starting with the object itself, so an object counts as within itself.
// A null object gives false.
bool Within(const QObject* object, const QObject* ancestor) {
  for (; object; object = object->parent())
    if (object == ancestor) return true;
  return false;
}

// The component of the form with that name; the main window's search leaves out the dialog.
QObject* Component(TVelmoMain& window, QWidget& form, const QString& name) {
  // findChildren searches the whole tree below the form, so for the main window it can also return
  // a dialog child of the same name. The filter skips those, while a search of the dialog itself
  // takes the first match.
  for (QObject* found : form.findChildren<QObject*>(name))
    if (&form != &window || !Within(found, WindowProbe(window).Properties)) return found;
  return nullptr;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
// grandparent. Gives null for anything else, including a page of a stacked widget that is in no
// tab widget.
QTabWidget* TabsOfPage(const QObject* object) {
  const auto* page = qobject_cast<const QWidget*>(object);
  if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget())) return nullptr;
  return qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
}

// What the user sees of a caption: an action's or a label's or a button's text, a menu's or a group
// box's title, a page's tab, a window's title; a menu item's without the mark of its Alt key.
std::function<QString()> CaptionOf(QObject* object) {
  // The order of the casts matters: a menu is also a top-level widget, so it has to be recognised
  // here before the window test at the end, which would read its window title instead.
  if (auto* action = qobject_cast<QAction*>(object)) return [action] { return ShownText(action->text()); };
  if (auto* menu = qobject_cast<QMenu*>(object)) return [menu] { return ShownText(menu->title()); };
  if (auto* box = qobject_cast<QGroupBox*>(object)) return [box] { return box->title(); };
  if (auto* label = qobject_cast<QLabel*>(object)) return [label] { return label->text(); };
  if (auto* button = qobject_cast<QAbstractButton*>(object)) return [button] { return button->text(); };
  if (QTabWidget* tabs = TabsOfPage(object)) {
    auto* page = static_cast<QWidget*>(object);
    // The index is looked up at each call, so the right tab is read even if the pages have moved.
    return [tabs, page] { return tabs->tabText(tabs->indexOf(page)); };
  }
  // Only a top-level widget has a title the user sees. Any other widget that got this far has no
  // known caption, and the null result makes AddAttributes report it.
  if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
    return [widget] { return widget->windowTitle(); };
  return nullptr;
}

std::function<QString()> HintOf(QObject* object) {
  // QAction::toolTip() falls back to a text derived from the action's own when no tool tip is set,
  // so a hint can read as non-empty without one.
  if (auto* action = qobject_cast<QAction*>(object)) return [action] { return action->toolTip(); };
  if (auto* widget = qobject_cast<QWidget*>(object)) return [widget] { return widget->toolTip(); };
  return nullptr;
}

void AddAttributes(const QDomElement& element, QObject* target, const QString& where,
                   const QString& component, std::vector<FileText>& texts) {
  const QDomNamedNodeMap attributes = element.attributes();
  for (int i = 0; i < attributes.count(); ++i) {
    const QDomAttr attribute = attributes.item(i).toAttr();
    // Name identifies the component and is not a text to show.
    if (attribute.name() == "Name") continue;
    std::function<QString()> shown;
    if (attribute.name() == "Caption") shown = CaptionOf(target);
    if (attribute.name() == "Hint") shown = HintOf(target);
    // An empty function means that the attribute is neither Caption nor Hint, or that the target
    // has no such display. The loop goes on, so one such attribute does not hide the others.
    if (!shown) {
      ADD_FAILURE() << "no display known for " << where.toStdString() << "/" << attribute.name().toStdString();
      continue;
    }
    texts.push_back({where + '/' + attribute.name(), component, attribute.value(), shown});
  }
}

void AddColumns(const QDomElement& columns, QTableView* view, const QString& where,
                const QString& component, std::vector<FileText>& texts) {
  // ASSERT returns from this helper only; the caller carries on with the next component.
  ASSERT_NE(view, nullptr) << where.toStdString();
  int i = 0;
  // The first step enters the element that wraps the items, the second reaches the first item.
  // Items match columns purely by position, so the third item gives "Velmo/ListView1/Columns/2"
  // and is compared with column 2. An empty Columns element adds nothing.
  for (QDomElement item = columns.firstChildElement().firstChildElement(); !item.isNull();
       item = item.nextSiblingElement(), ++i) {
    const int column = i;
    texts.push_back({QStringLiteral("%1/Columns/%2").arg(where).arg(column), component,
                     item.attribute("Caption"), [view, column] {
                       return view->model()->headerData(column, Qt::Horizontal).toString();
                     }});
  }
}

}  // namespace

QDomDocument ReadXml(const QString& path) {
  QFile file(path);
  QDomDocument document;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failure the caller gets an empty document.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_TRUE(document.setContent(file.readAll())) << path.toStdString();
  return document;
}

std::vector<FileText> TextsOfFile(const QDomDocument& file, TVelmoMain& window) {
  std::vector<FileText> texts;
  const QDomElement root = file.documentElement();
  const std::pair<QString, QWidget*> forms[] = {{"Velmo", &window}, {"PropertiesPopup", WindowProbe(window).Properties}};
  for (const auto& [formName, form] : forms) {
    const QDomElement mirror = root.firstChildElement(formName);
    // A missing mirror is reported, and the walk below then finds nothing in it, because a null
    // QDomElement yields only null children.
    EXPECT_FALSE(mirror.isNull()) << formName.toStdString();
    AddAttributes(mirror, form, formName, {}, texts);
    for (QDomElement element = mirror.firstChildElement("Components").firstChildElement();
         !element.isNull(); element = element.nextSiblingElement()) {
      const QString name = element.attribute("Name");
      const QString where = formName + '/' + name;
      QObject* target = Component(window, *form, name);
      if (!target) {
        ADD_FAILURE() << "no component " << where.toStdString();
        continue;
      }
      AddAttributes(element, target, where, name, texts);
      const QDomElement columns = element.firstChildElement("Columns");
      // A target that is not a table view becomes null in the cast, which AddColumns reports.
      if (!columns.isNull()) AddColumns(columns, qobject_cast<QTableView*>(target), where, name, texts);
    }
  }
  // Pointers to the window's own fields, not copies, so the closures see the values that the
  // language step stores later.
  const std::pair<const char*, QString*> variables[] = {{"Speed", &WindowProbe(window).SpeedText},
                                                        {"ElapsedTime", &WindowProbe(window).ElapsedText},
                                                        {"EstimatedTime", &WindowProbe(window).EstimatedText},
                                                        {"ScanningDirInfoLocale", &WindowProbe(window).ScanningText},
                                                        {"AllAudioFiles", &WindowProbe(window).Texts.allAudioFiles},
                                                        {"AddFolderTitle", &WindowProbe(window).Texts.addFolderTitle},
                                                        {"RunSummary", &WindowProbe(window).Texts.runSummary},
                                                        {"QuitDuringRun", &WindowProbe(window).Texts.quitDuringRun}};
  const QDomElement stored = root.firstChildElement("Velmo").firstChildElement("XStoredVariables");
  for (const auto& [name, field] : variables) {
    const QDomElement variable = stored.firstChildElement(name);
    EXPECT_FALSE(variable.isNull()) << name;
    // The init-capture copies the pointer, because a structured binding could not be captured by
    // name before C++20.
    texts.push_back({QStringLiteral("Velmo/XStoredVariables/") + name, {}, variable.attribute("Value"),
                     [field = field] { return *field; }});
  }
  return texts;
}

}  // namespace velmo::test
