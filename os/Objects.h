#pragma once
// Named objects shared by the processes of one sysroot (semaphores, the
// single-instance lock and its socket, records) are files under
// <sysroot>/objects, named after the object with every character but
// letters, digits, '_' and '-' written as %XX.
#include <string>

namespace os {

// The path of the object's file with `suffix` appended, making the folder
// owner-only when missing. Empty, with the last error set, for an empty or
// overlong name or a folder that cannot be made.
//
// A refusal of the folder or of a lock file notes what was found in its
// place and why it is refused (os::LastErrorText): a symbolic link, a
// file where the folder belongs, a folder or a FIFO where a lock file
// belongs, a file this user may not open, an unsafe sysroot. One that its
// file system refuses names the folder written into and the cause
// (os::SetFileSystemError): read-only, full, over quota, an I/O error.
std::string ObjectPath(const std::string& name, const std::string& suffix = "");

// The object's file name in that folder: the encoded name with `suffix`.
// Empty, with the last error set, for an empty or overlong name.
std::string ObjectFileName(const std::string& name, const std::string& suffix = "");

// Opens the objects folder, making it owner-only when missing, as a
// close-on-exec descriptor (never through a symlink below the sysroot). A
// path through it ("/proc/self/fd/N/<file>") stays short however long the
// sysroot's path is. -1 with the last error set on failure.
int OpenObjectFolder();

// Opens a lock file, creating it owner-only: never through a symlink and
// never anything but a regular file; close-on-exec. -1 with the last error
// set on failure.
int OpenLockFile(const std::string& path);

// Why a link below the sysroot is refused, as refusals say it.
inline constexpr const char* kNoLinkNote = "nothing below the sysroot is opened through a link.";

// What lies at `name` in the folder `folder` (AT_FDCWD: `name` is a path),
// not following a symlink there: "nothing", "a folder", "a symbolic link",
// "a regular file", "a FIFO", "a socket" or "a device", with " of user N"
// when another user owns it. What refusals of object files tell.
std::string WhatIsAt(int folder, const std::string& name);

// ---- records ----
// A record is an empty file "<name>.record" in the objects folder whose
// presence outlives the process that made it (a flash left incomplete by a
// job that died). It is reached through the folder's descriptor, never
// through a symlink, and only a regular file counts as one.

// Makes the record owner-only, or keeps the one there, and makes its entry
// durable. False, with the last error set, when it cannot be made: what
// stands in its place, or what the file system refused, as ObjectPath's
// refusals say it.
bool CreateRecord(const std::string& name);
// Removes the record; true also when it was not there. A symlink under its
// name is removed itself, never followed.
bool RemoveRecord(const std::string& name);
// True when the record is there.
bool RecordExists(const std::string& name);

}  // namespace os
