#pragma once
// Where the running program lies, and the folders of an installed tree beside it: an installed
// velmo lives in <prefix>/bin, its libraries in <prefix>/lib/velmo and its installation folder is
// <prefix>/share/velmo. Found from the executable itself, so an unpacked or moved tree works.

#include <QByteArray>
#include <QString>

namespace velmo {

// The folder of the running executable, without a trailing separator; empty when unknown.
QString ExecutableFolder();

// <executable's folder>/../lib/velmo, where an installed tree keeps the program's own libraries.
QString PrivateLibraryFolder();

// <executable's folder>/../share/velmo, normalised; empty when no such folder exists (as in a
// build tree, where the program is not installed).
QString InstalledDataFolder();

// What to hand dlopen for a library of the program: its path when the executable's folder or the
// installed tree's <prefix>/lib/velmo holds it (in that order), else the bare name for the loader's
// search. The folders are looked at by path because the loader honours the executable's $ORIGIN run
// path only for calls made from the executable itself, which a sanitizer's dlopen wrapper is not.
QByteArray LibraryToLoad(const char* bareName);

}  // namespace velmo
