/*
 * Binds the library's functions into one table on first use and gives tests a callback that stores
 * what it receives. The callback has no context argument, so it finds its recorder through a
 * global pointer that the recorder's constructor sets and its destructor clears. A recorder must
 * therefore be alive whenever the callback runs. A separate helper counts open descriptors through
 * /proc.
 */
#include "tests/vindra/VindraLibrary.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo::test {
namespace {

template <class T>
T Bind(void* handle, const char* name) {
  void* entry = dlsym(handle, name);
  if (!entry) throw std::runtime_error(std::string("libvindra.so lacks ") + name);
  return reinterpret_cast<T>(entry);
}

Vindra Load() {
  const QByteArray path = QFile::encodeName(QDir(BinDir()).filePath("libvindra.so"));
  // RTLD_NOW makes unresolved functions fail here, not at their first call. The handle is never
  // closed, so the bound pointers stay valid.
  void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  return Vindra{
      Bind<vindra_Init_t>(handle, "vindra_Init"),
      Bind<vindra_DeInit_t>(handle, "vindra_DeInit"),
      Bind<vindra_SetParams_t>(handle, "vindra_SetParams"),
      Bind<vindra_Open_t>(handle, "vindra_Open"),
      Bind<vindra_GetOutputParams_t>(handle, "vindra_GetOutputParams"),
      Bind<vindra_GetHeaderAttr_t>(handle, "vindra_GetHeaderAttr"),
      Bind<vindra_ReadSamples_t>(handle, "vindra_ReadSamples"),
      Bind<vindra_Close_t>(handle, "vindra_Close"),
      Bind<vindra_GetStreamNumbers_t>(handle, "vindra_GetStreamNumbers"),
  };
}

SampleRecorder* gRecorder = nullptr;

std::int32_t Record(const std::uint8_t* data, std::uint32_t length) {
  SampleRecorder& recorder = *gRecorder;
  // Taken before the push, so the first call has index 0.
  const std::size_t index = recorder.calls.size();
  recorder.calls.push_back({data == nullptr, length});
  if (data) recorder.bytes.append(reinterpret_cast<const char*>(data), length);
  return recorder.answer ? recorder.answer(index) : 0;
}

}  // namespace

const Vindra& Library() {
  // If Load throws, the static stays uninitialised and the next call tries again.
  static const Vindra library = Load();
  return library;
}

SampleCallback SampleRecorder::Callback() { return &Record; }

SampleRecorder::SampleRecorder() { gRecorder = this; }

// Clears the pointer even if another recorder was created later, so lifetimes must not overlap.
SampleRecorder::~SampleRecorder() { gRecorder = nullptr; }

int OpenDescriptorsOf(const std::string& path) {
  int count = 0;
  // The links in /proc hold resolved paths, so symbolic links in the argument are resolved before
  // comparing.
  const auto wanted = std::filesystem::weakly_canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == wanted) ++count;
  }
  return count;
}

}  // namespace velmo::test
