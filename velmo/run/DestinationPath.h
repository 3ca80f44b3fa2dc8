#pragma once
// Where a job's MP3 goes ("ResultPath"): beside its source or in the destination folder, with the
// source's folders below its root kept when asked, under the source's own name or one made from its
// tags by a pattern such as "<artist>/<album>/<track> <title>". The same source and choices always
// give the same path, so runs split over processes or machines agree on every name.

#include "velmo/tags/SourceTags.h"

#include <QString>

namespace velmo {

struct NamingChoices {
  QString destinationFolder;  // absolute; empty: beside the source
  bool keepTree = false;      // with a destination folder: a row's folders below its root are kept
  QString namePattern;        // empty: the source's name with ".mp3"
};

// The extension of every MP3 a run writes. The one place that names it: sources' extensions are
// the reader registry's (velmo/engine/SourceReaders.h), and this is no source's.
inline const QString kMp3Extension = QStringLiteral(".mp3");

// The longest name of one folder or file, in bytes of UTF-8 (NAME_MAX).
inline constexpr int kMaxNameBytes = 255;

// The MP3's path for an absolute source. root: the folder the row was added from (empty for a row
// added as a file). tags: the source's tags as ReadSourceTags reads them; only a pattern reads them.
//
// The pattern's placeholders are <artist>, <albumartist> (the artist when missing), <album>,
// <title> (the source's base name when missing), <track> (two digits: "01", "00" when missing),
// <disc>, <year>, <genre> ("Unknown" when missing) and <filename> (the source's base name), in any
// letter case; other text stays as written. A "/" in the pattern makes folders below the
// destination folder (or the source's folder). A value never makes a folder or a name of its own:
// "/" and control characters in it become "_". Every name made from the pattern loses leading dots
// (so it is neither hidden nor "..") and is cut to 255 bytes at a character boundary, the file name
// before its ".mp3".
QString ResultPath(const QString& source, const QString& root, const NamingChoices& choices,
                   const SourceTags& tags = {});

// Whether the pattern uses any placeholder that comes from the tags, so a caller reads a source's
// tags only when they can change its name.
bool PatternNeedsTags(const QString& pattern);

// A name cut to at most maxBytes bytes of UTF-8, never in the middle of a character.
QString CutToBytes(const QString& name, int maxBytes);

}  // namespace velmo
