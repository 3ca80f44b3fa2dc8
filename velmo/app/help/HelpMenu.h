#pragma once
// The main window's "Help" menu (`Help1`): the About box, the maker's and the author's web sites,
// the update check, the local products page and the support mail. Addresses go to the shell
// through CurrentPrompts().openAddress; the endpoints are settings of the build (VelmoEndpoints.h).
//
// The menu and its items are children of the window, so the language file reaches them by name.

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace velmo {

class HelpMenu : public QObject {
  Q_OBJECT

 public:
  // The version text and the language code are asked at each use: the window sets them after it
  // built the menu (the version at creation, the language code when the language file applies).
  HelpMenu(QWidget& window, std::function<QString()> programVersion,
           std::function<QString()> languageCode);

  QMenu* menu() const { return Help1; }

  QMenu* Help1;
  QAction* About1;
  QAction* OfficialWebpage1;
  QAction* Checkforupdate1;
  QAction* Quilbyonline1;
  QAction* Corvinaproducts1;
  QAction* echnicalSupport1;

  void About1Click();
  void OfficialWebpage1Click();
  void Checkforupdate1Click();
  void Quilbyonline1Click();
  void Corvinaproducts1Click();
  void echnicalSupport1Click();

  // "LinkNotOpened": the message when nothing could open an address; %1 is the address.
  QString linkNotOpenedText =
      QStringLiteral("No program could open this link. You can copy it from here:\n\n%1");

 private:
  void Open(const QString& address);
  QAction* addItem(const char* name, const QString& caption, void (HelpMenu::*handler)());
  QString programVersion() const;
  QString languageCode() const;

  QWidget& window_;
  std::function<QString()> programVersion_;
  std::function<QString()> languageCode_;
};

}  // namespace velmo
