#pragma once
// The album folder's own picture as a front cover, for a source that carries no picture: many
// libraries keep the cover only as cover.jpg or folder.jpg beside the tracks.

#include "velmo/tags/SourceTags.h"

#include <QString>
#include <functional>
#include <optional>

namespace velmo {

// The first of cover, folder, front and albumart (.jpg, .jpeg or .png, in any letter case) in the
// source's folder, then, for a disc folder ("CD 1", "Disc 2", "cd2"), in its parent folder; as a
// front cover picture with its bytes as they are. A file of those names that is no readable JPEG
// or PNG (cut short, or something else under the name) is left out and told to log as one line,
// and the search goes on.
std::optional<TagPicture> FindFolderCover(const QString& sourcePath, const std::function<void(const QString&)>& log);

// Whether the bytes are a whole JPEG or PNG file, as far as their structure tells without decoding
// them: the JPEG start and end markers, the PNG signature, header and end chunk.
bool LooksLikeWholePicture(const QByteArray& bytes);

}  // namespace velmo
