// libvelmo-cover.so: decodes a cover and scales it down with Qt's image classes, for the program
// that loads it only when a cover is larger than the chosen limit (velmo/tags/CoverScaling.h).
#include "velmo/tags/CoverScaling.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>

namespace {

// Good enough that no one sees the loss on a player's screen, small enough for its memory.
constexpr int kJpegQuality = 90;

}  // namespace

extern "C" __attribute__((visibility("default"))) int velmo_scale_cover(const unsigned char* data, unsigned long size,
                                                                         int maxPixels, unsigned char** out,
                                                                         unsigned long* outSize) {
  QImage image;
  if (!image.loadFromData(data, int(size)) || image.isNull()) return -1;
  if (maxPixels <= 0 || (image.width() <= maxPixels && image.height() <= maxPixels)) return 0;
  const QImage scaled = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // A picture with transparency gets a white ground: JPEG has none.
  QImage opaque(scaled.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter(&opaque).drawImage(0, 0, scaled);
  if (!opaque.save(&buffer, "JPEG", kJpegQuality)) return -1;
  *out = static_cast<unsigned char*>(std::malloc(size_t(jpeg.size())));
  if (!*out) return -1;
  std::memcpy(*out, jpeg.constData(), size_t(jpeg.size()));
  *outSize = static_cast<unsigned long>(jpeg.size());
  return 1;
}

extern "C" __attribute__((visibility("default"))) void velmo_free_cover(unsigned char* data) { std::free(data); }
