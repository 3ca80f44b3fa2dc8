#pragma once
// A second user on the machine, for the cases where a run as root meets a tree that someone else
// controls: that user owns folders and plants links in them. Uses the unprivileged "nobody" ids
// through setpriv, so no account is made or left behind. Only root can act as them; tests skip
// otherwise.

#include <QString>
#include <QStringList>

namespace velmo::test {

constexpr unsigned kOtherUserId = 65534;

// Whether this process may act as the other user (it runs as root).
bool CanActAsOtherUser();

// Runs the program with its arguments as the other user; true when it exited 0.
bool RunAsOtherUser(const QString& program, const QStringList& arguments);

// Makes the folder (and its parents) and gives it to the other user; the folders above it get
// search rights for everyone, so the other user can reach it.
bool GiveFolderToOtherUser(const QString& folder);

}  // namespace velmo::test
