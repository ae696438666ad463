#pragma once
// Files, folders and the handle table of the stand-in layer.
//
// Paths are plain sysroot-relative or absolute Linux paths ('/' separates
// folders). The error codes are the ones the Windows callers branch on: a
// missing file is ERROR_FILE_NOT_FOUND only when its folder exists, else
// ERROR_PATH_NOT_FOUND. Every failure sets the thread's last error.
//
// A path beginning "\\.\" names a device: CreateFile hands it to the kernel
// device layer (os/DeviceIo.h); "\\.\COM<n>" is a serial port (os/Serial.h).
//
// Below the sysroot nothing is reached through a symlink, on the way or at
// the end, and only regular files are opened; anywhere, a file that is not
// regular (a FIFO, a device node) is refused without blocking. A sysroot that
// fails SysRootIsSafe is not touched at all (ERROR_ACCESS_DENIED).
//
// The system folders live in the sysroot: <sysroot>/Windows,
// <sysroot>/Windows/System32, .../System32/drivers, <sysroot>/Windows/SysWOW64
// and .../SysWOW64/drivers. GetSystemDirectory and GetWindowsDirectory make
// those that are missing, as does SetUpSystemFolders.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "os/Handle.h"

namespace os {

inline constexpr u32 GENERIC_READ = 0x80000000;
inline constexpr u32 GENERIC_WRITE = 0x40000000;
inline constexpr u32 FILE_SHARE_READ = 0x1;
inline constexpr u32 FILE_SHARE_WRITE = 0x2;
inline constexpr u32 CREATE_NEW = 1;
inline constexpr u32 CREATE_ALWAYS = 2;
inline constexpr u32 OPEN_EXISTING = 3;
inline constexpr u32 OPEN_ALWAYS = 4;
inline constexpr u32 TRUNCATE_EXISTING = 5;
inline constexpr u32 FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr u32 FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// The prefix of device paths.
inline constexpr const char* DevicePathPrefix = "\\\\.\\";

// ---- handle table ----
// Everything a handle can name derives from KernelObject. A handle stays
// valid until CloseHandle; a call that runs while another thread closes the
// handle keeps the object alive through its reference.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};
// Objects besides files that ReadFile and WriteFile reach (serial ports,
// os/Serial.h); each sets the last error on failure.
class StreamObject : public KernelObject {
public:
    virtual bool Read(void* buffer, u32 size, u32* bytesRead) = 0;
    virtual bool Write(const void* data, u32 size, u32* bytesWritten) = 0;
};
Handle InsertObject(std::shared_ptr<KernelObject> object);
// The object of a live handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> ReferenceObject(Handle handle);
// Closes any handle of the table; false (ERROR_INVALID_HANDLE) for others.
bool CloseHandle(Handle handle);

// ---- files ----
// Opens or creates a file (files are created owner-only). Share modes are
// accepted and not enforced. InvalidHandle on failure.
Handle CreateFile(const std::string& path, u32 access, u32 shareMode, u32 disposition,
                  u32 flagsAndAttributes);
bool ReadFile(Handle file, void* buffer, u32 size, u32* bytesRead);
bool WriteFile(Handle file, const void* data, u32 size, u32* bytesWritten);
bool DeleteFile(const std::string& path);
// Renames `from` over `to` (replacing it), as one step.
bool MoveFileReplace(const std::string& from, const std::string& to);

// Whole-file helpers. ReadWholeFile refuses files above `limit` bytes
// (ERROR_FILE_TOO_LARGE). WriteWholeFile writes a temporary file beside
// `path` (created exclusively: never one that exists, nor through a symlink)
// and renames it over `path`, so readers see the old or the new file; the
// temporary file goes again when a step fails. The file gets `mode`. A
// `path` that names a device, FIFO, socket or folder is refused
// (ERROR_ACCESS_DENIED); a symlink there is replaced, never followed.
//
// A temporary file's name is the file's name (cut where a longer one would
// not fit a folder entry), ".tmp-" and the writer's
// process id, and the writer holds a lock on it until it is renamed. The
// temporary files of a writer that died in the middle (killed) are removed
// by the next write of the same name: only those whose process is gone and
// whose lock nobody holds, never a live writer's.
bool ReadWholeFile(const std::string& path, std::vector<u8>& data, size_t limit = 64u << 20);
bool WriteWholeFile(const std::string& path, const void* data, size_t size, u32 mode = 0600);

// Fills the temporary file of a save; false fails the save (errno, when
// set, tells why).
using FileWriter = std::function<bool(int fd)>;
// Saves a file a user names or keeps (settings, a flash dump) as an editor
// does: the temporary file of WriteWholeFile, filled by `write`, renamed over
// the file. A name that is a symlink stands for its target (links to links
// too): the target is replaced and the link stays. An existing file keeps
// its permission bits; a new one gets `mode`. A device, FIFO, socket or
// folder is refused (ERROR_ACCESS_DENIED), also behind a link. Below the
// sysroot no symlink is followed, as everywhere in this layer; a name
// outside it that leads into it (a link whose target lies there, or a
// folder's link on the way) is refused like a device: the system's files
// are not the user's to replace.
bool SaveFile(const std::string& path, const FileWriter& write, u32 mode = 0600);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Creates the folder and its parents (owner-only).
bool CreateFolders(const std::string& path);
// Removes a folder (or file) and everything in it; a symlink met on the way
// down is removed itself, never followed. True also when it was not there.
bool RemoveFolderTree(const std::string& path);

// ---- descriptors (for os/ and sim/) ----
// The POSIX forms of the rules above: -1 with errno on failure (ELOOP for a
// symlink below the sysroot, EACCES for a file that is not regular or an
// unsafe sysroot). OpenRegularFile makes missing folders below the sysroot
// (0700) when `flags` has O_CREAT; OpenFolder when `create` is set.
int OpenRegularFile(const std::string& path, int flags, u32 mode = 0600);
int OpenFolder(const std::string& path, bool create);

// The last error of a file or folder that could not be made in `folder`
// because its file system refused the write (`err`): read-only
// (ERROR_WRITE_PROTECT), full or over this user's quota (ERROR_DISK_FULL),
// or an I/O error (ERROR_WRITE_FAULT), with a note naming the folder ("<folder>
// is on a read-only file system."). False, the last error untouched, for
// any other `err`.
bool SetFileSystemError(int err, const std::string& folder);

// ---- system folders ----
// Both make every system folder that is missing first.
std::string GetWindowsDirectory();  // <sysroot>/Windows
std::string GetSystemDirectory();   // <sysroot>/Windows/System32
// Creates every system folder listed above; false when one cannot be made.
bool SetUpSystemFolders();

}  // namespace os
