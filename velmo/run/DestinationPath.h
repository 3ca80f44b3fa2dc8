#pragma once
// Where a job's MP3 goes ("ResultPath"): beside its source or in the destination folder, with the
// source's folders below its root kept when asked, under the source's own name or one made from its
// tags by a pattern such as "<artist>/<album>/<track> <title>". The same source and choices always
// give the same path, so runs split over processes or machines agree on every name.

#include "velmo/diagnostics/Result.h"
#include "velmo/engine/PathParts.h"  // kMaxNameBytes, CutToBytes
#include "velmo/tags/SourceTags.h"

#include <QString>
#include <optional>

namespace velmo {

struct NamingChoices {
  QString destinationFolder;  // absolute; empty: beside the source
  bool keepTree = false;      // with a destination folder: a row's folders below its root are kept
  QString namePattern;        // empty: the source's name with ".mp3"; else the whole path below
                              // the destination (or the source's folder), the tree not kept
  bool safeNames = false;     // every name made below the destination is one every device takes
  bool asciiNames = false;    // and in ASCII only
};

// The extension of every MP3 a run writes. The one place that names it: sources' extensions are
// the reader registry's (velmo/engine/SourceReaders.h), and this is no source's.
inline const QString kMp3Extension = QStringLiteral(".mp3");

// The MP3's path for an absolute source. root: the folder the row was added from (empty for a row
// added as a file). tags: the source's tags as ReadSourceTags reads them; only a pattern reads them.
//
// The pattern's placeholders are <artist>, <albumartist> (the artist when missing), <album>,
// <title> (the source's base name when missing), <track> (two digits: "01", "00" when missing),
// <disc>, <year>, <genre> ("Unknown" when missing), <filename> (the source's base name) and
// <folder> (the source's folders below its root, none for a row without one), in any letter case;
// other text stays as written. A "/" in the pattern makes folders below the destination folder (or
// the source's folder); a pattern replaces the kept tree, which <folder> brings back. A value never
// makes a folder or a name of its own: "/" and control characters in it become "_". Every name made
// from the pattern loses leading dots (so it is neither hidden nor "..") and is cut to 255 bytes at
// a character boundary, the file name before its ".mp3". With safe names (and ASCII) every name
// made below the destination, a kept tree's included, is made so (SafeNames.h).
QString ResultPath(const QString& source, const QString& root, const NamingChoices& choices,
                   const SourceTags& tags = {});

// A pattern whose every <name> is a placeholder; else fails with "unknown placeholder <name> in
// the pattern; the placeholders are <artist> ...", the text the command line and the dialog show.
Result<> CheckPattern(const QString& pattern);
// The first <name> of the pattern that is no placeholder ("<artst>"); nothing when all are.
std::optional<QString> UnknownPlaceholder(const QString& pattern);
// CheckPattern's text: %1 the unknown placeholder, %2 the list of them.
inline const QString kUnknownPlaceholderText =
    QStringLiteral("unknown placeholder %1 in the pattern; the placeholders are %2");
// The placeholders, "<artist> <albumartist> ...".
QString PlaceholderList();

// Whether the pattern uses any placeholder that comes from the tags, so a caller reads a source's
// tags only when they can change its name.
bool PatternNeedsTags(const QString& pattern);

}  // namespace velmo
