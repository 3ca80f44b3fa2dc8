/*
 * Checks a help menu by triggering its items and looking at what reaches the recorded prompts, so
 * no browser or mail program starts. Window supplies a bare parent widget and the two values the
 * menu asks for through callbacks, and Opened turns one trigger into the address it produced. The
 * tests then take that address apart with QUrl and QUrlQuery instead of trusting its raw text. The
 * last ones keep their own recorder, because they look at failure messages or at a modal box.
 */
#include "VelmoEndpoints.h"
#include "tests/support/TestSupport.h"
#include "velmo/app/help/HelpMenu.h"
#include "velmo/diagnostics/gui/AboutForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

const QString kMakerSite = QString::fromUtf8(endpoints::kMakerSite);
const QString kAuthorSite = QString::fromUtf8(endpoints::kAuthorSite);
const QString kUpdateServer = QString::fromUtf8(endpoints::kUpdateServer);
const QString kSupportMail = QString::fromUtf8(endpoints::kSupportMail);

// The member order matters: help comes last, so the widget and both strings exist before the menu
// is built and are destroyed after it. The callbacks capture this and read the strings at each
// call, so a test may change them at any time.
struct Window {
  QWidget widget;
  QString version;
  QString languageCode = "en";
  HelpMenu help;
  explicit Window(const QString& programVersion = "1.2.3")
      : version(programVersion),
        help(widget, [this] { return version; }, [this] { return languageCode; }) {}
};

// The address one item hands to the shell; empty when it opens none.
QString Opened(QAction* item) {
  // A fresh recorder for each call keeps the addresses of earlier items out of the count.
  RecordingPrompts prompts;
  item->trigger();
  EXPECT_LE(prompts.count("openAddress"), 1);
  // The total equals the address count, so no other kind of prompt was raised and entry 0 below is
  // the address itself.
  EXPECT_EQ(prompts.calls().size(), size_t(prompts.count("openAddress")));
  return prompts.count("openAddress") ? prompts.calls()[0].text : QString();
}

using QueryItems = QList<QPair<QString, QString>>;

// Full decoding also turns escapes such as %26 and %23 back into characters, so the pairs compare
// with the plain values. Pairs keep their order and duplicates, so an extra key would show up in a
// comparison.
QueryItems DecodedQuery(const QUrl& url) {
  return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

TEST(HelpMenu, HasTheSevenItemsInOrder) {
  Window w;
  QMenu* menu = w.help.menu();
  EXPECT_EQ(menu->objectName(), "Help1");
  EXPECT_EQ(menu->title(), "Help");
  EXPECT_EQ(menu->parent(), &w.widget);
  QStringList shown;
  // Separators appear as "-", which lets one list comparison cover names, texts, order and
  // grouping.
  for (QAction* a : menu->actions())
    shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + '=' + a->text());
  EXPECT_EQ(shown, QStringList({"About1=About...", "OfficialWebpage1=Corvina online...",
                                "Checkforupdate1=Check for update...",
                                "Quilbyonline1=Quilby online...", "-",
                                "Corvinaproducts1=Corvina products...", "-",
                                "echnicalSupport1=Technical Support..."}));
  // The language file finds them by name below the window.
  EXPECT_EQ(w.widget.findChild<QAction*>("echnicalSupport1"), w.help.echnicalSupport1);
}

TEST(HelpMenu, WebSitesOpenTheirEndpoints) {
  Window w;
  EXPECT_EQ(Opened(w.help.OfficialWebpage1), kMakerSite);
  EXPECT_EQ(Opened(w.help.Quilbyonline1), kAuthorSite);
}

TEST(HelpMenu, UpdateCheckCarriesVersionAndLanguage) {
  Window w;
  EXPECT_EQ(Opened(w.help.Checkforupdate1), kUpdateServer + "/update/?id=velmo&ver=1.2.3&lng=en");
}

TEST(HelpMenu, SupportMailCarriesVersionAndLanguageInItsSubject) {
  Window w;
  const QUrl mail(Opened(w.help.echnicalSupport1));
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(mail.path(), kSupportMail);
  EXPECT_EQ(DecodedQuery(mail), QueryItems({{"Subject", "Velmov1.2.3 (en)"}}));
}

TEST(HelpMenu, VersionAndLanguageCodeAreTakenWhenTheItemIsChosen) {
  // Starts with an empty version, so a menu that had stored the values while it was built would
  // fail both checks below.
  Window w("");
  w.version = "1.2.3";    // the window's creation sets it after the menu was built
  w.languageCode = "fr";  // so does the language file
  EXPECT_EQ(QUrlQuery(QUrl(Opened(w.help.Checkforupdate1))).queryItemValue("lng"), "fr");
  EXPECT_EQ(QUrlQuery(QUrl(Opened(w.help.echnicalSupport1))).queryItemValue("Subject", QUrl::FullyDecoded),
            "Velmov1.2.3 (fr)");
}

struct Carried {
  const char* name;
  const char* version;
  const char* languageCode;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const Carried& c, std::ostream* os) { *os << c.name; }

class HelpMenuValues : public ::testing::TestWithParam<Carried> {};

// Whatever the version and the language code hold, they stay values: the keys, the path and the
// host are those of the update check, and decoding gives the values back unchanged.
TEST_P(HelpMenuValues, ArePercentEncodedAndDecodeUnchanged) {
  const QString version = QString::fromUtf8(GetParam().version);
  const QString code = QString::fromUtf8(GetParam().languageCode);
  Window w(version);
  w.languageCode = code;

  const QString update = Opened(w.help.Checkforupdate1);
  EXPECT_FALSE(update.contains(' '));
  // Strict parsing rejects a stray '%' that the default tolerant mode would mend, so a value such
  // as "a+b%" has to arrive properly escaped.
  const QUrl updateUrl(update, QUrl::StrictMode);
  ASSERT_TRUE(updateUrl.isValid()) << update.toStdString();
  const QUrl server(kUpdateServer);
  EXPECT_EQ(updateUrl.scheme(), server.scheme());
  EXPECT_EQ(updateUrl.host(), server.host());
  EXPECT_EQ(updateUrl.path(), "/update/");
  EXPECT_FALSE(updateUrl.hasFragment());
  // With the version "1.0&lng=xx" an unescaped '&' would give a second lng pair, and the list
  // would no longer be these three.
  EXPECT_EQ(DecodedQuery(updateUrl), QueryItems({{"id", "velmo"}, {"ver", version}, {"lng", code}}));

  const QString mail = Opened(w.help.echnicalSupport1);
  const QUrl mailUrl(mail, QUrl::StrictMode);
  ASSERT_TRUE(mailUrl.isValid()) << mail.toStdString();
  EXPECT_EQ(mailUrl.path(), kSupportMail);
  EXPECT_FALSE(mailUrl.hasFragment());
  EXPECT_EQ(DecodedQuery(mailUrl), QueryItems({{"Subject", "Velmov" + version + " (" + code + ")"}}));
}

// The value "50%25+1" catches a missing escape of '%': put in raw, it would decode to "50%+1". The
// first field becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Values, HelpMenuValues,
    ::testing::Values(Carried{"BetaBlank", "0.2.11 beta", "en"},
                      Carried{"ReleaseCandidate", "1.3.45 RC2", "de"},
                      Carried{"AmpersandAddsNoKey", "1.0&lng=xx", "fr&id=other"},
                      Carried{"HashEndsNoQuery", "1.0#top", "en#x"},
                      Carried{"PercentAndPlus", "50%25+1", "a+b%"},
                      Carried{"NonAscii", "1.0 β", "français"}),
    [](const ::testing::TestParamInfo<Carried>& info) { return info.param.name; });

TEST(HelpMenu, ProductsPageIsOpenedFromTheInstallationFolder) {
  // The second name holds blanks, '#' and '%'. Pasted unescaped into a file URL, its '#' would
  // start a fragment, and the local path would end at "my velmo ".
  for (const QString& name : {QStringLiteral("velmo"), QStringLiteral("my velmo #2 100%")}) {
    ScopedRegistry registry;
    QTemporaryDir base;
    const QString folder = base.filePath(name);
    registry.createSettingsKey(folder);
    Window w;
    const QUrl page(Opened(w.help.Corvinaproducts1));
    EXPECT_TRUE(page.isLocalFile()) << page.toString().toStdString();
    EXPECT_EQ(page.toLocalFile(), folder + "/additional/projects.htm");
  }
}

TEST(HelpMenu, ProductsPageWithEmptyInstallationFolderIsAtTheRoot) {
  ScopedRegistry registry;
  registry.createSettingsKey();
  Window w;
  // An empty folder adds nothing in front, so the fixed part of the path, with its leading '/', is
  // what remains.
  EXPECT_EQ(QUrl(Opened(w.help.Corvinaproducts1)).toLocalFile(), "/additional/projects.htm");
}

TEST(HelpMenu, ProductsPageWithoutSettingsKeyOpensNothing) {
  ScopedRegistry registry;
  Window w;
  // Opened also fails the test if a message or another prompt appears instead.
  EXPECT_EQ(Opened(w.help.Corvinaproducts1), QString());
}

TEST(HelpMenu, AnAddressNothingCouldOpenIsShownInAMessage) {
  Window w;
  RecordingPrompts prompts;
  prompts.addressOpens = false;
  w.help.OfficialWebpage1->trigger();
  ASSERT_EQ(prompts.count("openAddress"), 1);
  ASSERT_EQ(prompts.count("showMessage"), 1);
  // Calls are kept in order: entry 0 is the attempt to open the address, entry 1 the message that
  // follows it.
  EXPECT_TRUE(prompts.calls()[1].text.contains(kMakerSite)) << prompts.calls()[1].text.toStdString();

  w.help.linkNotOpenedText = "Kein Programm: %1";  // the language file's text
  prompts.addressOpens = true;
  w.help.Quilbyonline1->trigger();
  // The recorder still holds the message from the first item, so a count of 1 means that this
  // trigger added none.
  EXPECT_EQ(prompts.count("showMessage"), 1) << "an address that opened says nothing more";
  prompts.addressOpens = false;
  w.help.Quilbyonline1->trigger();
  EXPECT_EQ(prompts.calls().back().text, "Kein Programm: " + kAuthorSite);
}

TEST(HelpMenu, AboutShowsTheAboutBoxModallyUntilItCloses) {
  Window w;
  w.widget.show();
  RecordingPrompts prompts;
  bool seen = false;
  // Has to be queued before the trigger, which does not return while the box is open. The timer
  // fires in the box's own event loop, where the box is the active modal widget and Escape can
  // close it.
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<TAbout*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->parentWidget(), &w.widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Escape);
  });
  w.help.About1->trigger();
  // A failed assertion inside the lambda leaves only the lambda, so this flag also tells whether
  // the box was found at all.
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.widget.findChild<TAbout*>(), nullptr) << "the box is freed when it closes";
  EXPECT_TRUE(prompts.calls().empty());
}

}  // namespace
}  // namespace velmo::test
