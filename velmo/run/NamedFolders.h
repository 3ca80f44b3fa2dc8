#pragma once
// The folders a job's naming put below the destination folder (a kept tree, a pattern with "/"),
// made before the job writes, each one level deep through MakeFolder and the last through
// EnsureDestinationFolder, as the job makes any destination's folder. The destination folder
// itself is the user's choice and is made only when its parent exists: a mistyped path never
// grows a tree.

#include <QString>

namespace velmo {

// base: the run's destination folder, or empty; a destination below the source's own folder has
// that folder as its base. Makes base when its parent exists, then the folders between it and the
// destination's folder; false (nothing made) when the destination lies below neither, or a folder cannot be made
// (the job then reports it).
bool MakeNamedFolders(const QString& source, const QString& destination, const QString& base);

}  // namespace velmo
