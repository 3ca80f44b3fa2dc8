#pragma once
// The folders a job's naming put below the destination folder (a kept tree, a pattern with "/"),
// made before the job writes, each one level deep through MakeFolder and the last through
// EnsureDestinationFolder, as the job makes any destination's folder. The destination folder
// itself is the user's choice and is made only when its parent exists: a mistyped path never
// grows a tree.

#include <QString>
#include <QStringList>

namespace velmo {

// base: the run's destination folder, or empty; a destination below the source's own folder has
// that folder as its base. Makes base when its parent exists, then the folders between it and the
// destination's folder; false (nothing made) when the destination lies below neither, or a folder cannot be made
// (the job then reports it). made, when given, gets the folders this call created, outermost first.
bool MakeNamedFolders(const QString& source, const QString& destination, const QString& base,
                      QStringList* made = nullptr);

// Takes away folders a job made when the job ends without its MP3, innermost first, each only
// while it is empty: a file another job put there meanwhile keeps it, and the folders above it.
void RemoveMadeFolders(const QStringList& made);

}  // namespace velmo
