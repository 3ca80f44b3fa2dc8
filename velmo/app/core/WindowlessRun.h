#pragma once
// A command-line run without any window: --encode --exit on a machine with no display. The rows are
// built as the window builds them (SourceRows, CommandLineRows, RunRows), the run object encodes
// them, reports go to velmo.log and one line each to standard error, and the exit code is the
// window's: 0 when every job produced its MP3 (or was skipped), 1 otherwise.
//
// Windowless means: --encode and --exit are given, no display is there (neither DISPLAY nor
// WAYLAND_DISPLAY), no toolkit platform was chosen (QT_QPA_PLATFORM, -platform) and the
// environment's start-up run (VELMO_AUTOENCODE_FILES, VELMO_AUTOENCODE_EXIT) is not asked for:
// that one keeps going through the window.

#include "velmo/app/core/CommandLine.h"

#include <QStringList>

namespace velmo {

class CommandLineRunOutput;

// Whether the raw arguments (argv, the program first, before any application object) could ask for
// a windowless run: no display, no platform chosen, no environment run. Cheap; reads no file.
bool NoDisplayForWindow(const QStringList& arguments);

// Runs the command line's sources under a QCoreApplication that the caller created. Returns the
// program's exit code.
int RunWithoutWindow(const CommandLine& commandLine, CommandLineRunOutput& output);

}  // namespace velmo
