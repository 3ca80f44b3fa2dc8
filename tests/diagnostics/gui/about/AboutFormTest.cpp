/*
 * Checks the About window through real Qt events: its look and text, the alpha values it reports
 * while fading, and the ways to close it. Shown puts the window over a parent, records each
 * alphaChanged value and waits in its constructor for the fade-in. Tests then act on the window
 * and compare the whole recording with sequences from FadeIn, FadeOut and Concat, so a missing,
 * repeated or reordered step fails.
 */
#include "VelmoEndpoints.h"
#include "velmo/diagnostics/gui/AboutForm.h"
#include "velmo/diagnostics/Version.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace velmo {
namespace {

// 0, 10, ... 250: 26 values, since both ends are reported.
std::vector<int> FadeIn() {
  std::vector<int> steps;
  for (int i = 0; i <= 25; ++i) steps.push_back(10 * i);
  return steps;
}

// 240, 220, ... 0: 13 values. The 250 the window is already at is not expected again.
std::vector<int> FadeOut() {
  std::vector<int> steps;
  for (int i = 12; i >= 0; --i) steps.push_back(20 * i);
  return steps;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An About box shown over a main window, recording every fade step.
struct Shown {
  // Declared before about, so it is destroyed after it; the other way round, the parent's
  // destructor would delete its child, which is a member and not on the heap.
  QWidget window;
  TAbout about{&window};
  std::vector<int> steps;

  Shown() {
    // Connected before show, or the first steps could go unrecorded.
    QObject::connect(&about, &TAbout::alphaChanged, [this](int alpha) { steps.push_back(alpha); });
    window.resize(800, 600);
    window.show();
    about.show();
    about.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
    WaitForSteps(26);
  }

  // The activation event may arrive after the window already counts as active.
  void WaitForSteps(size_t n) {
    // Runs the event loop while waiting. Reaching n is enough here, as the exact comparisons in
    // the tests catch surplus steps.
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.size() >= n; }, 5000)) << steps.size();
  }
};

TEST(About, FadesInOnActivationAndStaysSlightlyTranslucent) {
  Shown s;
  EXPECT_EQ(s.steps, FadeIn());
  EXPECT_EQ(s.about.alpha(), 250);
  // 250 / 255 is about 0.980 and one unit of alpha about 0.004, so the tolerance still tells
  // neighbouring alpha values apart.
  EXPECT_NEAR(s.about.windowOpacity(), 250 / 255.0, 1e-3);
}

TEST(About, StartsTransparentBorderlessAndCentredOnItsWindow) {
  QWidget window;
  window.setGeometry(100, 80, 800, 600);
  TAbout about(&window);
  EXPECT_EQ(about.alpha(), 0);
  EXPECT_EQ(about.windowOpacity(), 0.0);
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(about.size(), QSize(488, 313));
  window.show();
  about.show();
  EXPECT_LE((about.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 4);
}

TEST(About, ShowsVersionAndCredits) {
  TAbout about;
  ASSERT_NE(about.findChild<QFrame*>("Bevel1"), nullptr);
  ASSERT_EQ(about.findChild<QLabel*>("Aboutlabel"), about.Aboutlabel);
  ASSERT_EQ(about.findChild<QToolButton*>("SpeedButton1"), about.SpeedButton1);
  EXPECT_EQ(about.SpeedButton1->text(), "Ok");

  const QStringList lines = about.Aboutlabel->text().split('\n');
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[0], "Velmo - Corvina c.g. Mp3 Encoder v" + GetVersionText());
  EXPECT_EQ(lines[1], QStringLiteral("\tAuthor: %1 (%2)")
                          .arg(endpoints::kAuthor.nickname, endpoints::kAuthor.mail));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], QStringLiteral("\tGroup coordinator: %1 (%2)")
                          .arg(endpoints::kCoordinator.nickname, endpoints::kCoordinator.mail));
  EXPECT_EQ(lines[4], "Thanks to:");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(lines[5 + i], QStringLiteral("\t- %1 (%2)")
                                .arg(endpoints::kContributors[i].nickname,
                                     endpoints::kContributors[i].mail));
}

struct CloseWay {
  const char* name;
  std::function<void(TAbout&)> close;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the
// struct's raw bytes.
void PrintTo(const CloseWay& c, std::ostream* os) { *os << c.name; }

class AboutCloses : public ::testing::TestWithParam<CloseWay> {};

TEST_P(AboutCloses, FadesOutThenHides) {
  Shown s;
  GetParam().close(s.about);
  // Nothing waits here: the fade-out and the hiding must be over when the simulated key or click
  // returns.
  EXPECT_FALSE(s.about.isVisible());
  EXPECT_EQ(s.steps, Concat(FadeIn(), FadeOut()));
  EXPECT_EQ(s.about.alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutCloses,
    ::testing::Values(CloseWay{"Return", [](TAbout& a) { QTest::keyClick(&a, Qt::Key_Return); }},
                      CloseWay{"Enter", [](TAbout& a) { QTest::keyClick(&a, Qt::Key_Enter); }},
                      CloseWay{"Escape", [](TAbout& a) { QTest::keyClick(&a, Qt::Key_Escape); }},
                      CloseWay{"Ok", [](TAbout& a) { QTest::mouseClick(a.SpeedButton1, Qt::LeftButton); }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return info.param.name; });

TEST(About, OtherKeysLeaveItOpen) {
  Shown s;
  QTest::keyClick(&s.about, Qt::Key_Space);
  QTest::keyClick(&s.about, Qt::Key_A);
  EXPECT_TRUE(s.about.isVisible());
  EXPECT_EQ(s.steps, FadeIn());
}

TEST(About, EachActivationFadesInAgainFromZero) {
  Shown s;
  s.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
  s.about.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s.about));
  // Two fade-ins of 26 steps; the second starts at 0 with no fade-out recorded in between.
  s.WaitForSteps(52);
  EXPECT_EQ(s.steps, Concat(FadeIn(), FadeIn()));
}

TEST(About, ModalShowingEndsWhenEscapeFadesItOut) {
  QWidget window;
  window.show();
  TAbout about(&window);
  std::vector<int> steps;
  QObject::connect(&about, &TAbout::alphaChanged, [&](int alpha) { steps.push_back(alpha); });
  // Queued before exec, which blocks: the timer fires inside exec's own event loop, waits for the
  // fade-in there and sends the Escape that ends exec.
  QTimer::singleShot(0, &about, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 26; }, 5000));
    QTest::keyClick(&about, Qt::Key_Escape);
  });
  about.exec();
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(steps, Concat(FadeIn(), FadeOut()));
}

}  // namespace
}  // namespace velmo
