// The folder where the user last opened or saved a file, where the window's
// file dialogs start. It is kept across runs in the user's state directory
// ($XDG_STATE_HOME, ~/.local/state when that is not set), in quibbet/recent.ini.
#pragma once

#include <QString>

namespace quibbet {

// The folder the dialogs start in: the one last remembered while it is still
// there, otherwise the working directory.
QString RecentFolder();
// Remembers the folder of `file`, a file just opened or saved. A state file
// that cannot be written loses only this convenience and is not reported.
void RememberFolderOf(const QString& file);

}  // namespace quibbet
