#pragma once
// The file name extensions of the sources a run can read: every major format libsndfile reads, as
// its own format list names them, and ".wma" when WMA support is present.

#include <QString>
#include <QStringList>

namespace velmo {

// Lower case, without the dot, each once, in libsndfile's order: the extension of each major format
// it reads, followed by the other names the same formats commonly go by ("aif", "aifc", "snd",
// "mat4", "mat5", "ogg"). Never "mp3": MP3 files are what a run writes.
QStringList SoundFileExtensions();

// SoundFileExtensions, then "wma" when WMA support is present.
QStringList SourceExtensions(bool wmaSupported);

}  // namespace velmo
