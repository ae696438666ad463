#pragma once
// Named objects shared by the processes of one sysroot (semaphores, the
// single-instance lock and its socket) are files under <sysroot>/objects,
// named after the object with every character but letters, digits, '_' and
// '-' written as %XX.
#include <string>

namespace os {

// The path of the object's file with `suffix` appended, making the folder
// owner-only when missing. Empty, with the last error set, for an empty or
// overlong name or a folder that cannot be made.
std::string ObjectPath(const std::string& name, const std::string& suffix = "");

// Opens a lock file, creating it owner-only: never through a symlink and
// never anything but a regular file; close-on-exec. -1 with the last error
// set on failure.
int OpenLockFile(const std::string& path);

}  // namespace os
