#include "velmo/app/core/AutoEncode.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace velmo {

QStringList AutoEncodeFiles() {
  const QString text = qEnvironmentVariable("VELMO_AUTOENCODE_FILES");
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  return text.split(lineEnd, Qt::SkipEmptyParts);
}

bool UnattendedExitRequested() {
  return qEnvironmentVariable("VELMO_AUTOENCODE_EXIT") == QLatin1String("1");
}

bool UnattendedBatchRequested() { return UnattendedExitRequested() && !AutoEncodeFiles().isEmpty(); }

bool UnattendedBatchWithoutFiles() { return UnattendedExitRequested() && AutoEncodeFiles().isEmpty(); }

}  // namespace velmo
