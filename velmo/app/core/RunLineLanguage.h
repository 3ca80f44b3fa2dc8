#pragma once
// The terminal lines of a run without the window, in the language the window would show: the
// stored variables of the language file the window chooses (LanguageChoice.h) replace the English
// texts. Read with Qt Core alone, as the window's translator is widget code.

#include "velmo/run/RunLine.h"

#include <QString>

namespace velmo {

// The texts from the chosen language file.
RunLineTexts RunLineTextsOfUserLanguage();

// The texts from the language file at path. A variable the file lacks keeps its English text; a
// missing file, or one that is not well-formed, leaves every text in English.
RunLineTexts RunLineTextsFrom(const QString& path);

}  // namespace velmo
