#pragma once
#include <functional>

namespace velmo {

// Runs the function on the application's main thread and waits for it; on the main thread (or
// before there is an application) it runs at once.
void RunOnMainThread(const std::function<void()>& function);

// True on the application's main thread, and before there is an application.
bool IsMainThread();

}  // namespace velmo
