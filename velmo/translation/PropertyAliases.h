#pragma once
// How a property name of the language file (a VCL name such as Caption or Hint) reaches a Qt
// property. One table maps the VCL names whose Qt twin depends on the kind of object; any other name
// is looked up among the object's Qt properties without regard to case.
//
//   Caption  tab page                          -> its tab's text
//            menu, group box (radio group)     -> title
//            action, label, button, check box  -> text
//            window (form), tool bar           -> windowTitle
//   Hint     widget or action                  -> toolTip
//   Items    drop-down list, list, radio group -> an object-valued property: refused

#include <QObject>
#include <QString>

namespace velmo {

// Sets the property from its text. False when the object has no such property or the property
// cannot be written (the attribute is skipped). Throws TranslationError when the text does not
// convert to the property's type or the property holds an object.
bool AssignProperty(QObject& target, const QString& name, const QString& text);

}  // namespace velmo
