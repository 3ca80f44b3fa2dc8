/*
 * Builds the extension list by asking libsndfile for its major formats one by one and adding the
 * aliases after the extension they belong to. The list is read once, on first use, and later calls
 * get copies of it.
 */
#include "velmo/engine/SoundFormats.h"

#include <sndfile.h>

namespace velmo {
namespace {

// Other names of formats in libsndfile's list, each after the extension that list gives.
struct Alias {
  const char* listed;
  const char* other;
};
constexpr Alias kAliases[] = {
    {"aiff", "aif"}, {"aiff", "aifc"}, {"au", "snd"}, {"mat", "mat4"}, {"mat", "mat5"}, {"oga", "ogg"},
};

QStringList ReadMajorFormatExtensions() {
  QStringList extensions;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The format field carries the index in and the format's code out, so each turn starts with a
    // fresh struct.
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
    const QString extension = QString::fromLatin1(info.extension).toLower();
    // Several formats may share an extension; skipping repeats here also keeps their aliases from
    // being added again.
    if (extension.isEmpty() || extension == QLatin1String("mp3") || extensions.contains(extension)) continue;
    extensions << extension;
    for (const Alias& alias : kAliases)
      if (extension == QLatin1String(alias.listed)) extensions << QString::fromLatin1(alias.other);
  }
  extensions.removeDuplicates();
  return extensions;
}

}  // namespace

QStringList SoundFileExtensions() {
  static const QStringList extensions = ReadMajorFormatExtensions();
  return extensions;
}

QStringList SourceExtensions(bool wmaSupported) {
  QStringList extensions = SoundFileExtensions();
  if (wmaSupported) extensions << QStringLiteral("wma");
  return extensions;
}

}  // namespace velmo
