#pragma once
// The start-up run from the environment and the unattended batch mode built on it.

#include <QStringList>

namespace velmo {

// The source paths of VELMO_AUTOENCODE_FILES, one per line (CR, LF or CR LF end a line); empty
// lines name no file and are left out.
QStringList AutoEncodeFiles();

// VELMO_AUTOENCODE_EXIT is 1: the start-up run ends the program, whichever files it runs.
bool UnattendedExitRequested();

// VELMO_AUTOENCODE_EXIT is 1 and VELMO_AUTOENCODE_FILES names files: run them, answer every prompt,
// close when the run ends.
bool UnattendedBatchRequested();

// VELMO_AUTOENCODE_EXIT is 1 but VELMO_AUTOENCODE_FILES names no file: the program ends at once.
bool UnattendedBatchWithoutFiles();

}  // namespace velmo
