/*
 * Applies one language file to the program's forms and texts through the callbacks in
 * LanguageTargets. The whole file is parsed first, then the language code, the main window with
 * its stored variables, the menu tool bar and the options dialog follow in that order. An
 * exception at one step skips the later ones and undoes nothing. ApplyLanguageFile chooses the
 * path and turns exceptions into a report, while ApplyLanguageFileAt lets them through.
 */
#include "velmo/translation/LanguageFile.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/translation/FormDump.h"
#include "velmo/translation/LanguageDocument.h"

#include <QFileInfo>
#include <exception>

namespace velmo {
namespace {

const QString kDefaultLanguage = QStringLiteral("en");

void ReadVariable(const TObjectTranslate& translator, const QString& name, const TextTarget& target) {
  if (!target) return;
  QString value;  // a variable the file lacks empties its field
  translator.ReadStoredVariable(name, value);
  target(value);
}

}  // namespace

void ApplyLanguageFileAt(const QString& path, const LanguageTargets& targets) {
  if (targets.languageCode) targets.languageCode(kDefaultLanguage);
  const QFileInfo file(path);
  if (!file.exists() || file.isDir()) return;

  // Throws before a form is touched, so an unreadable or malformed file leaves just the default
  // code set. Both translators below refer to this document, which therefore has to outlive them.
  const LanguageDocument document = LanguageDocument::Load(path);
  const QDomElement root = document.root();
  if (targets.languageCode)
    if (const std::optional<QString> code = document.attribute(root, QStringLiteral("Language")))
      targets.languageCode(*code);

  // A file without one of the two form elements leaves that form, and its variables, as they are.
  const QDomElement mainElement = ChildNamed(root, QStringLiteral("Velmo"));
  if (!mainElement.isNull()) {
    TObjectTranslate translator(document, mainElement, targets.collections);
    translator.TranslateForm(targets.mainWindow);
    ReadVariable(translator, QStringLiteral("Speed"), targets.speedText);
    ReadVariable(translator, QStringLiteral("ElapsedTime"), targets.elapsedText);
    ReadVariable(translator, QStringLiteral("EstimatedTime"), targets.estimatedText);
    ReadVariable(translator, QStringLiteral("ScanningDirInfoLocale"), targets.scanningText);
    for (const auto& [name, target] : targets.moreTexts)
      if (target)
        if (const std::optional<QString> value = translator.StoredVariable(name)) target(*value);
  }
  // Runs even when the file has no main window element, but not when the file is missing.
  if (targets.rebuildMenuToolBar) targets.rebuildMenuToolBar();

  const QDomElement dialogElement = ChildNamed(root, QStringLiteral("PropertiesPopup"));
  if (!dialogElement.isNull()) {
    TObjectTranslate translator(document, dialogElement, targets.collections);
    translator.TranslateForm(targets.optionsDialog);
  }
}

void ApplyLanguageFile(const LanguageTargets& targets) {
  // Set here as well because ChosenLanguageFile runs before ApplyLanguageFileAt can set it; if it
  // throws, the code is still "en".
  if (targets.languageCode) targets.languageCode(kDefaultLanguage);
  try {
    ApplyLanguageFileAt(ChosenLanguageFile(), targets);
  } catch (const std::exception& e) {
    ReportException(FormatExceptionInfo(e));
  }
}

}  // namespace velmo
