#pragma once
// The prompts of an unattended batch run: every message and question is written to standard error
// and answered with OK or Yes; dialogs that ask for a choice are cancelled.

#include "velmo/diagnostics/Prompts.h"

#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

namespace velmo {

class AutoAnswerPrompts final : public Prompts {
 public:
  QStringList openFiles(const OpenFilesRequest& request) override;
  QString browseFolder(const QString& title, const QString& initialFolder) override;
  void showMessage(const QString& text, const QString& caption) override;
  // Nothing: the run start's line tells the failure.
  void showSourceMessage(const QString& text, const QString& caption) override;
  bool askYesNo(const QString& text, const QString& caption) override;
  // One line on standard error: the report, which names the file and the reason.
  bool askToGoOnAfterReport(const QString& report, const QString& text, const QString& caption) override;
  void tellReported(const QString& report) override;
  bool openAddress(const QString& address) override;
  // Where the lines go instead of straight to standard error (a terminal's status line clears
  // itself for them); called on any thread.
  void SetLineWriter(std::function<void(const QString&)> writer) { writer_ = std::move(writer); }

 private:
  void WriteLine(const QString& text);
  std::function<void(const QString&)> writer_;
  std::mutex mutex_;
  QSet<QString> told_;  // report lines written, each once
};

}  // namespace velmo
