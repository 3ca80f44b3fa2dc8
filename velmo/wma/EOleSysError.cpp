/*
 * Turns COM results into exceptions: OleCheck lets zero and positive results through and throws
 * for negative ones, with the text SystemText finds.
 */
#include "velmo/wma/EOleSysError.h"

namespace velmo {
namespace {

QString SystemText(HRESULT errorCode) {
  const QString text = QString::fromStdString(ComErrorText(errorCode)).trimmed();
  if (!text.isEmpty()) return text;
  // The unsigned cast avoids a minus sign: 0x80070005 without a system text gives "OLE error
  // 80070005".
  return QStringLiteral("OLE error %1")
      .arg(QStringLiteral("%1").arg(uint32_t(errorCode), 8, 16, QLatin1Char('0')).toUpper());
}

}  // namespace

EOleSysError::EOleSysError(HRESULT errorCode, const void* address)
    : Exception(SystemText(errorCode), "EOleSysError", address), errorCode_(errorCode) {}

HRESULT OleCheck(HRESULT result) {
  if (result < 0) throw EOleSysError(result, __builtin_return_address(0));
  return result;
}

}  // namespace velmo
