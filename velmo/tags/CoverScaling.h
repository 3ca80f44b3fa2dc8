#pragma once
// Covers scaled down for players that refuse large pictures (car stereos choke on 3000 pixels).
// Decoding and scaling take Qt's image classes, which live in Qt Gui; the program without a window
// maps nothing of the window system, so they sit in a module of their own (libvelmo-cover.so,
// velmo/tags/coverscale) that is loaded at the first cover to scale and never before.

#include "velmo/diagnostics/Result.h"

#include <QByteArray>
#include <optional>

// The module's file name and its entry point, as the loader looks them up.
inline constexpr char kCoverModuleName[] = "libvelmo-cover.so";
inline constexpr char kScaleCoverName[] = "velmo_scale_cover";
inline constexpr char kFreeCoverName[] = "velmo_free_cover";

// The entry point: 1 with *out (freed by velmo_free_cover) a JPEG whose longer side is maxPixels
// when the picture is larger; 0 when it fits as it is; -1 when it cannot be decoded.
using ScaleCoverFunction = int (*)(const unsigned char* data, unsigned long size, int maxPixels,
                                   unsigned char** out, unsigned long* outSize);
using FreeCoverFunction = void (*)(unsigned char* data);

namespace velmo {

// The picture as a JPEG no larger than maxPixels on its longer side; nothing when it fits already
// (its bytes stay as they are). Fails when it cannot be decoded, or the module is not there.
Result<std::optional<QByteArray>> ScaleCover(const QByteArray& picture, int maxPixels);

}  // namespace velmo
