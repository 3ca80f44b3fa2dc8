// A language.xml through the language step, applied to the real main window and options dialog
// (offscreen). One window serves every input, as one window serves every start-up.
#include "tests/app/mainwindow/WindowProbe.h"
#include "tests/fuzz/FuzzInput.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/translation/LanguageFile.h"

#include <QApplication>
#include <QDir>
#include <exception>

namespace {

velmo::TVelmoMain* window = nullptr;

}  // namespace

// fontconfig keeps a few blocks of its first font lookup unreachable; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // No hive: the window starts with its built-in settings and the user's own hive stays untouched.
  qputenv("VELMO_REGISTRY", QDir::tempPath().toLocal8Bit() + "/velmo-fuzz-no-hive/registry.json");
  static velmo::fuzz::SilentPrompts prompts;
  velmo::SetCurrentPrompts(&prompts);
  new QApplication(*argc, *argv);
  window = new velmo::TVelmoMain();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const velmo::fuzz::MemoryFile file(data, size);
  QString language, speed, elapsed, estimated, scanning;
  velmo::LanguageTargets targets;
  targets.mainWindow = window;
  targets.optionsDialog = velmo::test::WindowProbe(*window).Properties;
  targets.languageCode = velmo::TextInto(language);
  targets.speedText = velmo::TextInto(speed);
  targets.elapsedText = velmo::TextInto(elapsed);
  targets.estimatedText = velmo::TextInto(estimated);
  targets.scanningText = velmo::TextInto(scanning);
  targets.rebuildMenuToolBar = [] { velmo::test::WindowProbe(*window).RebuildMenuToolBar(); };
  try {
    velmo::ApplyLanguageFileAt(file.path(), targets);
  } catch (const std::exception&) {
    // The language step reports a file it cannot apply and the window goes on in English.
  }
  return 0;
}
