#pragma once
// The dialogs and prompts of the program, behind one small interface so that tests can answer them.
// The program installs the Qt implementation (gui/QtPrompts); the unattended batch mode, and any
// process that installs none, writes each text to standard error and answers OK or Yes.

#include <QString>
#include <QStringList>

namespace velmo {

struct OpenFilesRequest {
  QString title;
  QString initialFolder;  // empty: the dialog's default folder
  QStringList filters;    // "Description (mask)" entries, in order; the first is selected
  QString defaultSuffix;  // without the dot
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Files chosen by the user, in the dialog's order; empty when cancelled.
  virtual QStringList openFiles(const OpenFilesRequest& request) = 0;
  // Folder chosen by the user; empty when cancelled.
  virtual QString browseFolder(const QString& title, const QString& initialFolder) = 0;
  // A message box with an OK button.
  virtual void showMessage(const QString& text, const QString& caption) = 0;
  // The message about a source of an unknown format when its row is added, whose job's
  // run start tells the failure again: the window shows it; an unattended run leaves the failure
  // its one line, the run start's.
  virtual void showSourceMessage(const QString& text, const QString& caption) { showMessage(text, caption); }
  // A Yes/No question with the stop icon; true for Yes.
  virtual bool askYesNo(const QString& text, const QString& caption) = 0;
  // The question after a failure was written to the log: report is the log's line (naming the file
  // and the reason), text the question. The window asks the question; an unattended run tells the
  // report instead.
  virtual bool askToGoOnAfterReport(const QString& report, const QString& text, const QString& caption) {
    (void)report;
    return askYesNo(text, caption);
  }
  // A failure the user was already told of (when its file was added), logged again by the run:
  // an unattended run tells its one line; the window asks nothing.
  virtual void tellReported(const QString& report) { (void)report; }
  // A Yes/No question that reports no failure (the question icon); true for Yes. Prompts that
  // show no icons answer it as askYesNo.
  virtual bool askQuestion(const QString& text, const QString& caption) { return askYesNo(text, caption); }
  // Shell-opens an address (web page, mail link or local document); false when nothing could
  // open it.
  virtual bool openAddress(const QString& address) = 0;
};

// The process-wide prompts. Callable from any thread: calls made off the main thread are carried out
// on the main thread while the caller waits (see RunOnMainThread).
Prompts& CurrentPrompts();
// Installs the prompts the program uses (not owned); nullptr restores the unattended ones.
void SetCurrentPrompts(Prompts* prompts);

// Once the user has chosen to end the program no dialog or prompt follows: from then on questions
// are answered No and messages are not shown. Set on the main thread; read from any.
void StopPrompting();
bool PromptingStopped();

}  // namespace velmo
