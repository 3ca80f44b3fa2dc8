/*
 * Declares the Qt dialogs behind Prompts. What is not overridden keeps the base behaviour:
 * askToGoOnAfterReport drops the report and ends in askYesNo, and tellReported stays silent.
 */
#pragma once
#include "velmo/diagnostics/Prompts.h"

namespace velmo {

// The prompts as Qt's standard dialogs.
class QtPrompts final : public Prompts {
 public:
  QStringList openFiles(const OpenFilesRequest& request) override;
  QString browseFolder(const QString& title, const QString& initialFolder) override;
  void showMessage(const QString& text, const QString& caption) override;
  bool askYesNo(const QString& text, const QString& caption) override;
  bool askQuestion(const QString& text, const QString& caption) override;
  bool openAddress(const QString& address) override;
};

}  // namespace velmo
