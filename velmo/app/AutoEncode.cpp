/*
 * Reads an unattended batch from the environment: one file per line, blank lines skipped, and the
 * exit request counts only with a file listed.
 */
#include "velmo/app/AutoEncode.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace velmo {

QStringList AutoEncodeFiles() {
  const QString text = qEnvironmentVariable("VELMO_AUTOENCODE_FILES");
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  return text.split(lineEnd, Qt::SkipEmptyParts);
}

bool UnattendedBatchRequested() {
  return qEnvironmentVariable("VELMO_AUTOENCODE_EXIT") == QLatin1String("1") &&
         !AutoEncodeFiles().isEmpty();
}

}  // namespace velmo
