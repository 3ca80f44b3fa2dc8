#pragma once
// The language step of the main window's first showing: language.xml in the installation folder
// (or the shipped file of the user's locale) translates the main window ("Velmo") and the options
// dialog ("PropertiesPopup"), and gives the language code and the texts the program uses in code
// (the stored variables).

#include "velmo/diagnostics/LanguageChoice.h"
#include "velmo/translation/Collections.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QObject;

namespace velmo {

// Where a text of the language file goes: it is handed the file's text.
using TextTarget = std::function<void(const QString&)>;

// A target that sets text (which outlives the language step).
inline TextTarget TextInto(QString& text) {
  return [&text](const QString& value) { text = value; };
}

// What the language file changes. Every member may be left empty.
struct LanguageTargets {
  QObject* mainWindow = nullptr;
  QObject* optionsDialog = nullptr;
  // "en" unless the file names its language.
  TextTarget languageCode;
  // Stored variables "Speed", "ElapsedTime", "EstimatedTime", "ScanningDirInfoLocale". When the
  // file has a "Velmo" element, each is set to its variable's value, or emptied when the file
  // lacks it.
  TextTarget speedText;
  TextTarget elapsedText;
  TextTarget estimatedText;
  TextTarget scanningText;
  // Further stored variables by name; each keeps its text when the file lacks it, so a file made
  // before a text existed leaves that text in English.
  std::vector<std::pair<QString, TextTarget>> moreTexts;
  // Runs once the main window is translated, so the menu tool bar can rebuild its buttons from the
  // translated menu titles.
  std::function<void()> rebuildMenuToolBar;
  // Collections beyond the standard ones (StandardCollection).
  CollectionLookup collections;
};

// Applies <installation folder>/language.xml, or the shipped file of the user's locale when there is
// none (LanguageChoice.h). A failure goes to the exception report; what was
// assigned before it stays, the rest is skipped, and the caller goes on.
void ApplyLanguageFile(const LanguageTargets& targets);

// The same for a given path; throws TranslationError at the failing step. No file at path: only
// the language code is set ("en").
void ApplyLanguageFileAt(const QString& path, const LanguageTargets& targets);

}  // namespace velmo
