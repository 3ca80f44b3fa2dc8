#include "velmo/diagnostics/AutoAnswerPrompts.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QRegularExpression>

#include <cstdio>
#include <mutex>

namespace velmo {
namespace {

void WriteToStandardError(const QString& text) {
  const QByteArray bytes = (ShownLines(text) + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

void AutoAnswerPrompts::WriteLine(const QString& text) {
  if (writer_)
    writer_(text);
  else
    WriteToStandardError(text);
}

QStringList AutoAnswerPrompts::openFiles(const OpenFilesRequest&) { return {}; }

QString AutoAnswerPrompts::browseFolder(const QString&, const QString&) { return {}; }

void AutoAnswerPrompts::showMessage(const QString& text, const QString&) { WriteLine(text); }

void AutoAnswerPrompts::showSourceMessage(const QString&, const QString&) {}

bool AutoAnswerPrompts::askYesNo(const QString& text, const QString&) {
  WriteLine(text);
  return true;
}

bool AutoAnswerPrompts::askToGoOnAfterReport(const QString& report, const QString&, const QString&) {
  tellReported(report);
  return true;
}

void AutoAnswerPrompts::tellReported(const QString& report) {
  // A report that spans lines still makes one line, so a script reads one failure per line; the
  // run start's report of a source and its job's report of the same fault make one line too. Only
  // the report's own line breaks (CR LF, as the log writes them) go, with the indent around them:
  // a path keeps its spaces as they are, and a line feed in a name is shown as its escape.
  static const QRegularExpression lineBreak(QStringLiteral("[ \t]*(?:\r\n)+[ \t]*"));
  static const QString runStart = QStringLiteral("EncodeExecuteAction: ");
  const auto oneLine = [](QString line) {  // Qt's regular expressions read no escaped byte
    line.replace(lineBreak, QStringLiteral(" "));
    if (line.startsWith(runStart)) line.remove(0, runStart.size());
    return line;
  };
  // A name may hold the text a byte of another name is shown as ("\xE9"): reports are told apart
  // by a text that writes a backslash as two, which no shown byte is.
  // Shown piece by piece between the report's own line breaks, which are then folded.
  const auto shown = [](QString text) {
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    QStringList pieces = text.split(QStringLiteral("\r\n"));
    for (QString& piece : pieces) piece = ShownText(piece);
    return pieces.join(QStringLiteral("\r\n"));
  };
  const QString told = oneLine(shown(QString(report).replace(u'\\', QStringLiteral("\\\\"))));
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (told_.contains(told)) return;
    told_.insert(told);
  }
  WriteLine(QStringLiteral("velmo: ") + oneLine(shown(report)));
}

// An unattended process has no browser to hand the address to, and no reason to complain of it.
bool AutoAnswerPrompts::openAddress(const QString&) { return true; }

}  // namespace velmo
