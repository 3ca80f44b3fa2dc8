#pragma once
// The window part of the program, built as the module libvelmo-window.so. The velmo executable
// holds only what a windowless run needs and loads this module for everything else, so a
// command-line run on a machine with no display maps no window-system library at all.

// Its file name and the entry point's name are in core/WindowModule.h, where the executable
// looks them up.

extern "C" {

// The program with its window: the application object, the command line (help, version and usage
// errors included), the main window and its message loop. argc and argv as main received them;
// returns the program's exit code. Called once, on the main thread, before any application
// object exists, by a caller that has kept the toolkit's noise off standard error already
// (KeepToolkitNoiseOffStandardError: Qt keeps one message handler for the whole process).
int velmo_window_main(int argc, char** argv);

}
