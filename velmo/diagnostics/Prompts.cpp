#include "velmo/diagnostics/Prompts.h"

#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/RunOnMainThread.h"

#include <atomic>

namespace velmo {
namespace {

std::atomic<Prompts*> installed{nullptr};
std::atomic<bool> stopped{false};

Prompts& Target() {
  if (Prompts* p = installed.load()) return *p;
  // A process that installed no prompts (a tool, a test without a window) has nobody to ask:
  // its texts go to standard error.
  static AutoAnswerPrompts unattended;
  return unattended;
}

// Hands every call to the installed prompts on the main thread.
class MainThreadPrompts final : public Prompts {
 public:
  QStringList openFiles(const OpenFilesRequest& request) override {
    QStringList result;
    RunOnMainThread([&] {
      if (!stopped) result = Target().openFiles(request);
    });
    return result;
  }
  QString browseFolder(const QString& title, const QString& initialFolder) override {
    QString result;
    RunOnMainThread([&] {
      if (!stopped) result = Target().browseFolder(title, initialFolder);
    });
    return result;
  }
  void showMessage(const QString& text, const QString& caption) override {
    RunOnMainThread([&] {
      if (!stopped) Target().showMessage(text, caption);
    });
  }
  void showSourceMessage(const QString& text, const QString& caption) override {
    RunOnMainThread([&] {
      if (!stopped) Target().showSourceMessage(text, caption);
    });
  }
  bool askYesNo(const QString& text, const QString& caption) override {
    bool result = false;
    // Checked on the main thread, where prompts are shown one at a time: a question queued behind
    // the one answered No is not asked.
    RunOnMainThread([&] { result = !stopped && Target().askYesNo(text, caption); });
    return result;
  }
  bool askToGoOnAfterReport(const QString& report, const QString& text, const QString& caption) override {
    bool result = false;
    RunOnMainThread([&] { result = !stopped && Target().askToGoOnAfterReport(report, text, caption); });
    return result;
  }
  void tellReported(const QString& report) override {
    RunOnMainThread([&] {
      if (!stopped) Target().tellReported(report);
    });
  }
  bool askQuestion(const QString& text, const QString& caption) override {
    bool result = false;
    RunOnMainThread([&] { result = !stopped && Target().askQuestion(text, caption); });
    return result;
  }
  bool openAddress(const QString& address) override {
    bool opened = false;
    RunOnMainThread([&] { opened = Target().openAddress(address); });
    return opened;
  }
};

}  // namespace

Prompts& CurrentPrompts() {
  static MainThreadPrompts prompts;
  return prompts;
}

void SetCurrentPrompts(Prompts* prompts) { installed.store(prompts); }

void StopPrompting() { stopped = true; }

bool PromptingStopped() { return stopped; }

}  // namespace velmo
