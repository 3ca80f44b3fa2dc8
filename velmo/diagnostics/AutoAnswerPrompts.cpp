#include "velmo/diagnostics/AutoAnswerPrompts.h"

#include <cstdio>

namespace velmo {
namespace {

void WriteToStandardError(const QString& text) {
  const QByteArray bytes = (text + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

QStringList AutoAnswerPrompts::openFiles(const OpenFilesRequest&) { return {}; }

QString AutoAnswerPrompts::browseFolder(const QString&, const QString&) { return {}; }

void AutoAnswerPrompts::showMessage(const QString& text, const QString&) { WriteToStandardError(text); }

bool AutoAnswerPrompts::askYesNo(const QString& text, const QString&) {
  WriteToStandardError(text);
  return true;
}

// An unattended process has no browser to hand the address to, and no reason to complain of it.
bool AutoAnswerPrompts::openAddress(const QString&) { return true; }

}  // namespace velmo
