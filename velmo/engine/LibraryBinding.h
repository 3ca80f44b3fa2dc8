#pragma once
// Binding a call of a library opened with dlopen, for the libraries Velmo loads on first use.

#include <dlfcn.h>
#include <string>

namespace velmo {

// Sets call to the library's symbol `name`; on a missing one, leaves why in failure (the first
// reason only) and returns false.
template <typename Call>
bool BindCall(void* library, const char* name, Call& call, std::string& failure) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  if (!call && failure.empty()) failure = std::string("no ") + name + " in FFmpeg's libraries";
  return call != nullptr;
}

}  // namespace velmo
