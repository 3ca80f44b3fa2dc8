#pragma once
// Binding the calls of libraries opened with dlopen, for the libraries Velmo loads on first use.

#include <dlfcn.h>
#include <string>

namespace velmo {

// Binds calls of the libraries known to the user by one name ("FFmpeg's libraries"); on a missing
// symbol leaves in failure "no SYMBOL in LIBRARIES" (the first reason only).
class CallBinder {
 public:
  CallBinder(const char* libraries, std::string& failure) : libraries_(libraries), failure_(failure) {}

  // Sets call to the library's symbol `name`; false when it has none.
  template <typename Call>
  bool operator()(void* library, const char* name, Call& call) const {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call && failure_.empty()) failure_ = std::string("no ") + name + " in " + libraries_;
    return call != nullptr;
  }

 private:
  const char* libraries_;
  std::string& failure_;
};

}  // namespace velmo
