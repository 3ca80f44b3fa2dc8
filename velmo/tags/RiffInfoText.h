#pragma once
// RIFF INFO chunks declare no text encoding. Writers put UTF-8 there, or their code page (Latin-1
// in practice), so text that is valid UTF-8 is read as UTF-8 and everything else as Latin-1.

#include <QByteArray>
#include <QString>

namespace velmo {

QString DecodeRiffInfoText(const QByteArray& bytes);

// Makes TagLib's readers of RIFF INFO chunks decode with DecodeRiffInfoText. Idempotent and
// thread-safe; called before any INFO chunk is read.
void UseRiffInfoTextDecoding();

}  // namespace velmo
