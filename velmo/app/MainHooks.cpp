// Steps of the main window whose pieces are built separately: the options dialog with the per-row
// options, and the language file. Each piece replaces its definition here when it joins.
#include "velmo/app/Main.h"

namespace velmo {

void TVelmoMain::EncoderOptionsExecute() {
  // The encoder options dialog is not part of this build.
}

void TVelmoMain::PopupMenuPopup(const QPoint&) {
  // The job list's context menu opens the encoder options dialog, which is not part of this build.
}

void TVelmoMain::ApplyLanguageFile() {
  // Without a translator the interface keeps its built-in English.
  LanguageCode = QStringLiteral("en");
}

}  // namespace velmo
