/*
 * Creates the Help menu and answers its items. Except for the About box, each handler builds an
 * address and passes it to Open, which hands it to the prompts and falls back to a message. The
 * update and support addresses carry the version and language code, fetched through the two
 * callbacks at the moment of the click, while the web site addresses are used as configured.
 */
#include "velmo/app/help/HelpMenu.h"

#include "VelmoEndpoints.h"
#include "velmo/diagnostics/gui/AboutForm.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/options/store/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

namespace velmo {
namespace {

// Query items carry their values percent-encoded, so a blank, "&", "#" or "%" in a version or a
// language code stays part of its value and cannot add keys or end the query.
void AddQueryItem(QUrlQuery& query, const QString& key, const QString& value) {
  // The encoded value is plain ASCII, so the Latin-1 conversion loses nothing. A value "1 & 2"
  // goes in as "1%20%26%202".
  query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

QString UpdateCheckAddress(const QString& version, const QString& languageCode) {
  // A server ending in "/" would otherwise give "//update/" in the address.
  QString server = QString::fromUtf8(endpoints::kUpdateServer);
  while (server.endsWith(u'/')) server.chop(1);  // configured with a trailing slash after all
  QUrl address(server + QStringLiteral("/update/"));
  QUrlQuery query;
  AddQueryItem(query, QStringLiteral("id"), QStringLiteral("velmo"));
  AddQueryItem(query, QStringLiteral("ver"), version);
  AddQueryItem(query, QStringLiteral("lng"), languageCode);
  address.setQuery(query);
  return address.toString(QUrl::FullyEncoded);
}

// No blank separates the fixed prefix from the version, so version "1.2" and language "en" give a
// subject ending in "v1.2 (en)".
QString SupportMailAddress(const QString& version, const QString& languageCode) {
  QUrl address(QStringLiteral("mailto:") + QString::fromUtf8(endpoints::kSupportMail));
  QUrlQuery query;
  AddQueryItem(query, QStringLiteral("Subject"),
               QStringLiteral("Velmov") + version + QStringLiteral(" (") + languageCode + u')');
  address.setQuery(query);
  return address.toString(QUrl::FullyEncoded);
}

}  // namespace

// The address may hold sequences such as "%20"; they survive in the message because arg is called
// once and replaces only the text's own %1.
void HelpMenu::Open(const QString& address) {
  if (CurrentPrompts().openAddress(address)) return;
  // No browser or mail program took it: the user can still copy the address from the message.
  CurrentPrompts().showMessage(linkNotOpenedText.arg(address), ApplicationTitle());
}

HelpMenu::HelpMenu(QWidget& window, std::function<QString()> programVersion,
                   std::function<QString()> languageCode)
    : QObject(&window),
      window_(window),
      programVersion_(std::move(programVersion)),
      languageCode_(std::move(languageCode)) {
  // The object names are lookup keys for the language file, so they must stay as spelled,
  // "echnicalSupport1" included.
  setObjectName(QStringLiteral("HelpMenu"));
  Help1 = new QMenu(QStringLiteral("Help"), &window);
  Help1->setObjectName(QStringLiteral("Help1"));
  About1 = addItem("About1", QStringLiteral("About..."), &HelpMenu::About1Click);
  OfficialWebpage1 =
      addItem("OfficialWebpage1", QStringLiteral("Corvina online..."), &HelpMenu::OfficialWebpage1Click);
  Checkforupdate1 = addItem("Checkforupdate1", QStringLiteral("Check for update..."),
                            &HelpMenu::Checkforupdate1Click);
  Quilbyonline1 =
      addItem("Quilbyonline1", QStringLiteral("Quilby online..."), &HelpMenu::Quilbyonline1Click);
  Help1->addSeparator();
  Corvinaproducts1 = addItem("Corvinaproducts1", QStringLiteral("Corvina products..."),
                             &HelpMenu::Corvinaproducts1Click);
  Help1->addSeparator();
  echnicalSupport1 = addItem("echnicalSupport1", QStringLiteral("Technical Support..."),
                             &HelpMenu::echnicalSupport1Click);
}

// Needs Help1 to exist, and items appear in the order of the calls. The signal's checked argument
// is dropped, since the handlers take none.
QAction* HelpMenu::addItem(const char* name, const QString& caption, void (HelpMenu::*handler)()) {
  QAction* item = Help1->addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  connect(item, &QAction::triggered, this, handler);
  return item;
}

void HelpMenu::About1Click() {
  // The box lives on the stack and exec returns only when it is closed.
  TAbout about(&window_);
  about.exec();
}

void HelpMenu::OfficialWebpage1Click() { Open(QString::fromUtf8(endpoints::kMakerSite)); }

void HelpMenu::Checkforupdate1Click() { Open(UpdateCheckAddress(programVersion(), languageCode())); }

void HelpMenu::Quilbyonline1Click() { Open(QString::fromUtf8(endpoints::kAuthorSite)); }

void HelpMenu::Corvinaproducts1Click() {
  const std::optional<QString> folder = ReadInstallFolder();
  // With no install folder stored there is no page to point at, so the click does nothing.
  if (!folder) return;
  Open(QUrl::fromLocalFile(*folder + QStringLiteral("/additional/projects.htm"))
           .toString(QUrl::FullyEncoded));
}

void HelpMenu::echnicalSupport1Click() { Open(SupportMailAddress(programVersion(), languageCode())); }

// Calling an empty std::function would throw, so a missing callback yields an empty version here
// and "en" in languageCode.
QString HelpMenu::programVersion() const { return programVersion_ ? programVersion_() : QString(); }

QString HelpMenu::languageCode() const {
  return languageCode_ ? languageCode_() : QStringLiteral("en");
}

}  // namespace velmo
