/*
 * Filters Qt's log messages: once installed, DropToolkitNoise asks IsToolkitNoise about each
 * message, drops those it recognises and hands the others to the handler that was in place before.
 */
#include "velmo/app/core/ToolkitMessages.h"

#include <QByteArrayView>
#include <QMessageLogContext>
#include <cstdio>

namespace velmo {
namespace {

QtMessageHandler qtHandler = nullptr;

void DropToolkitNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsToolkitNoise(type, context.category, message)) return;
  // Null until the install call has returned, as the new handler is active before qtHandler is
  // assigned; a message in that gap is written below.
  if (qtHandler) return qtHandler(type, context, message);
  const QByteArray line = (qFormatLogMessage(type, context, message) + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

}  // namespace

bool IsToolkitNoise(QtMsgType type, const char* category, const QString& message) {
  // Fatal and critical messages always go out.
  if (type != QtWarningMsg && type != QtInfoMsg && type != QtDebugMsg) return false;
  // A null category becomes an empty name, leaving the decision to the text tests.
  const QByteArrayView name = category ? QByteArrayView(category) : QByteArrayView();
  if (name.startsWith("qt.qpa.")) return true;
  return message.startsWith(QLatin1String("QStandardPaths: ")) ||
         message.contains(QLatin1String("does not support propagateSizeHints()"));
}

void KeepToolkitNoiseOffStandardError() { qtHandler = qInstallMessageHandler(DropToolkitNoise); }

}  // namespace velmo
