/*
 * Lays out a fixed-size dialog and animates its opacity both ways. The activation event starts the
 * fade-in; hiding passes through setVisible, which runs the fade-out before the window goes. Both
 * fades process events between steps, so other handlers can run in the middle of one; fadeInRun_
 * and fadingOut_ tell an interrupted fade to stop.
 */
#include "velmo/diagnostics/gui/AboutForm.h"

#include "VelmoEndpoints.h"
#include "velmo/diagnostics/Version.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace velmo {
namespace {

constexpr int kClientWidth = 488;
constexpr int kClientHeight = 313;

QString CreditLine(const QString& lead, const endpoints::Credit& credit) {
  return lead + QString::fromUtf8(credit.nickname) + QStringLiteral(" (") +
         QString::fromUtf8(credit.mail) + u')';
}

}  // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("About"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(kClientWidth, kClientHeight);
  setWindowOpacity(0.0);  // transparent until the fade-in runs

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  // Ends at 265 of 313 pixels, which leaves the strip below for the button at 275.
  Bevel1->setGeometry(8, 8, kClientWidth - 16, kClientHeight - 56);

  Aboutlabel = new QLabel(this);
  Aboutlabel->setObjectName(QStringLiteral("Aboutlabel"));
  Aboutlabel->setTextFormat(Qt::PlainText);
  Aboutlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Aboutlabel->setAutoFillBackground(false);  // the window shows through
  Aboutlabel->setGeometry(20, 18, kClientWidth - 40, kClientHeight - 76);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("Ok"));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFocusPolicy(Qt::NoFocus);  // keys stay with the window
  SpeedButton1->setGeometry((kClientWidth - 75) / 2, kClientHeight - 38, 75, 25);
  connect(SpeedButton1, &QToolButton::clicked, this, &TAbout::SpeedButton1Click);

  // Fills Aboutlabel, so it has to follow the creation of the widgets.
  FormCreate();
}

void TAbout::FormCreate() {
  QStringList lines;
  lines << QStringLiteral("Velmo - Corvina c.g. Mp3 Encoder v") + GetVersionText()
        << CreditLine(QStringLiteral("\tAuthor: "), endpoints::kAuthor) << QString()
        << CreditLine(QStringLiteral("\tGroup coordinator: "), endpoints::kCoordinator)
        << QStringLiteral("Thanks to:");
  for (const endpoints::Credit& contributor : endpoints::kContributors)
    lines << CreditLine(QStringLiteral("\t- "), contributor);
  Aboutlabel->setText(lines.join(u'\n'));
}

void TAbout::setAlpha(int alpha) {
  alpha_ = alpha;
  setWindowOpacity(alpha / 255.0);
  emit alphaChanged(alpha);
}

void TAbout::FormActivate() {
  if (fadingOut_) return;
  // Each call takes a new number; an older loop further down the stack sees the change and
  // returns.
  const int run = ++fadeInRun_;
  for (int i = 0; i <= 25; ++i) {
    // Closed, or activated again, while the events of the previous step ran.
    if (run != fadeInRun_ || fadingOut_ || !isVisible()) return;
    // The last step sets 250, so the window stays slightly translucent.
    setAlpha(10 * i);
    QCoreApplication::processEvents();
  }
}

void TAbout::FormHide() {
  // Set before the first step: it stops a fade-in still under way and keeps setVisible from
  // starting a second fade-out.
  fadingOut_ = true;
  for (int i = 12; i >= 0; --i) {
    setAlpha(20 * i);
    QCoreApplication::processEvents();
  }
  fadingOut_ = false;
}

void TAbout::SpeedButton1Click() { close(); }

void TAbout::setVisible(bool visible) {
  // A window that is not shown hides without a fade.
  if (!visible && isVisible() && !fadingOut_) FormHide();
  QDialog::setVisible(visible);
}

bool TAbout::event(QEvent* event) {
  // The base class goes first, because FormActivate returns only when its fade has ended or was
  // cut short.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return handled;
}

void TAbout::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      // QDialog's own Enter handling clicks a default push button, and a QToolButton is none.
      close();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace velmo
