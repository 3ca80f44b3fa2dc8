#pragma once
// The characters of a CUE sheet's bytes. Rippers write sheets in whatever their system used: UTF-8
// (with or without a BOM), UTF-16 with a BOM, or the Windows code page of older tools.

#include <QByteArray>
#include <QString>

namespace velmo {

// UTF-8 after a UTF-8 BOM, UTF-16 (little or big endian) after its BOM; without a BOM, UTF-8 when
// the bytes are valid UTF-8 and Windows-1252 when they are not. The BOM is not part of the text.
QString DecodeCueSheetText(const QByteArray& bytes);

}  // namespace velmo
