// bench_wma <wma> <raw>   decodes the file with one library sequence (Init, SetParams as the program
// sets them, Open, ReadSamples, Close, DeInit) and writes the samples to <raw>, as a conversion does.
#include "vindra/vindra_api.h"

#include <dlfcn.h>
#include <cstdio>

namespace {

std::FILE* gOutput = nullptr;

int32_t WriteSamples(const uint8_t* data, uint32_t length) {
  if (length) std::fwrite(data, 1, length, gOutput);
  return 0;
}

template <class T>
T Bind(void* library, const char* name) {
  return reinterpret_cast<T>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_wma <wma> <raw>\n");
    return 2;
  }
  // Found through the executable's run path, beside it.
  void* library = dlopen("libvindra.so", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto init = Bind<vindra_Init_t>(library, "vindra_Init");
  auto deInit = Bind<vindra_DeInit_t>(library, "vindra_DeInit");
  auto setParams = Bind<vindra_SetParams_t>(library, "vindra_SetParams");
  auto open = Bind<vindra_Open_t>(library, "vindra_Open");
  auto readSamples = Bind<vindra_ReadSamples_t>(library, "vindra_ReadSamples");
  auto close = Bind<vindra_Close_t>(library, "vindra_Close");
  gOutput = std::fopen(argv[2], "wb");
  if (!gOutput) {
    std::perror(argv[2]);
    return 1;
  }
  int32_t hr = init();
  if (hr >= 0) hr = setParams(0, 0, 0, 1, 0, 0);
  if (hr >= 0) hr = open(argv[1]);
  if (hr >= 0) hr = readSamples(&WriteSamples);
  if (hr >= 0) hr = close();
  deInit();
  std::fclose(gOutput);
  if (hr < 0) std::fprintf(stderr, "failed: 0x%08X\n", static_cast<unsigned>(hr));
  return hr < 0 ? 1 : 0;
}
