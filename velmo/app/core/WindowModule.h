#pragma once
// Loading the window part (libvelmo-window.so, whose entry point desktop/WindowMain.h declares)
// and handing it the program.

// The module's file name and its one entry point, as the executable looks them up.
inline constexpr char kWindowModuleName[] = "libvelmo-window.so";
inline constexpr char kWindowMainName[] = "velmo_window_main";

namespace velmo {

// Loads the window module from the executable's folder or, installed, from <prefix>/lib/velmo (never
// from the loader's search, so no LD_LIBRARY_PATH can put another window in its place) and runs its
// entry point with argc and argv. Returns the program's exit code; 1, with the reason on standard
// error, when the module cannot be loaded.
int RunWindowModule(int argc, char** argv);

}  // namespace velmo
