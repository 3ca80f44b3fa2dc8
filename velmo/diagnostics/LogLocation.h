#pragma once
// Where velmo.log goes: the installation folder, as the install step intends, unless the user may
// not write there (a package under /usr, installed by root for every user); then the user's state
// folder, $XDG_STATE_HOME/velmo (~/.local/state/velmo), as when the folder no longer exists.
// Never the current folder for an installed
// program: without a settings key the log is "velmo.log" relative to it, as it always was.

#include <QString>
#include <optional>

namespace velmo {

struct LogLocation {
  QString path;
  // True when the log is in the state folder rather than where the prompt's text says.
  bool inStateFolder = false;
};

// The log for the installation folder given (nothing: the settings key did not open). The state
// folder is created (mode 0700) when it is chosen.
LogLocation ChooseLogLocation(const std::optional<QString>& installFolder);

// $XDG_STATE_HOME/velmo when that variable holds an absolute path, else ~/.local/state/velmo.
QString StateFolder();

}  // namespace velmo
