#pragma once
// The About box: a borderless window that fades in whenever it is activated, shows the program's
// name, version and the credits of the build, and fades out when Enter, Escape or "Ok" closes it.
// The caller creates it, shows it modally and destroys it. It is not translated.

#include <QDialog>

class QFrame;
class QLabel;
class QToolButton;

namespace velmo {

class TAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TAbout(QWidget* parent = nullptr);

  // The window's alpha, 0 (transparent) to 255 (opaque).
  int alpha() const { return alpha_; }

  QFrame* Bevel1;
  QLabel* Aboutlabel;
  QToolButton* SpeedButton1;

  void FormCreate();
  void FormActivate();
  void FormHide();
  void SpeedButton1Click();

  // Fades out before the window is hidden, whichever way it closes.
  void setVisible(bool visible) override;

 signals:
  // Each step of a fade, after the window took the new alpha.
  void alphaChanged(int alpha);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setAlpha(int alpha);

  int alpha_ = 0;
  int fadeInRun_ = 0;  // a new activation restarts the fade-in
  bool fadingOut_ = false;
};

}  // namespace velmo
