#include "os/Objects.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

// A file name component stays well below the file system's 255 bytes.
constexpr size_t MaxEncodedName = 240;

constexpr const char* RecordSuffix = ".record";

// The objects folder, open, and a record's file name in it.
struct RecordPlace {
    int folder = -1;
    std::string file;

    ~RecordPlace() {
        if (folder >= 0) ::close(folder);
    }
    // False, with the last error set, for a bad name or no folder.
    bool Open(const std::string& name) {
        file = ObjectFileName(name, RecordSuffix);
        if (file.empty()) return false;
        folder = OpenObjectFolder();
        return folder >= 0;
    }
};

// A record's entry that the objects folder refused (`err`): the file
// system's cause when it gave one, else ERROR_ACCESS_DENIED.
void RefuseRecordWrite(int err) {
    if (!SetFileSystemError(err, SysPath("objects"))) SetLastError(ERROR_ACCESS_DENIED);
}

// A record that cannot be made over what stands in its place: the last
// error says what was found there, as the lock files' refusals do.
void RefuseRecordPlace(const RecordPlace& place) {
    struct stat st {};
    if (::fstatat(place.folder, place.file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return;
    SetLastError(ERROR_ACCESS_DENIED, SysPath("objects") + "/" + place.file + " is " +
                                          WhatIsAt(place.folder, place.file) +
                                          ", and only a regular file serves as a record.");
}

std::string EncodeName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// The last error of the objects folder (`folder`) or a lock file at `path`
// that could not be opened (`err`): an unsafe sysroot, the file system's
// cause when it refused the write into the folder above, or
// ERROR_ACCESS_DENIED with a note of what lies at `path` when that tells
// why; otherwise ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED.
void RefuseObjectPath(const std::string& path, bool folder, int err) {
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    std::string why;
    if (!SysRootIsSafe(&why)) {
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        return SetLastError(ERROR_ACCESS_DENIED, why + ".");
    }
    if (SetFileSystemError(err, std::filesystem::path(path).parent_path().string())) return;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    const std::string found = path + " is " + WhatIsAt(AT_FDCWD, path);
    if (S_ISLNK(st.st_mode)) return SetLastError(ERROR_ACCESS_DENIED, found + ", and " + kNoLinkNote);
    if (folder && !S_ISDIR(st.st_mode)) return SetLastError(ERROR_ACCESS_DENIED, found + ", not a folder.");
    if (!folder && !S_ISREG(st.st_mode))
        return SetLastError(ERROR_ACCESS_DENIED, found + ", and only a regular file serves as a lock file.");
    if (!folder && GetLastError() == ERROR_ACCESS_DENIED)
        SetLastError(ERROR_ACCESS_DENIED, found + ", which this user may not open.");
}

}  // namespace

std::string WhatIsAt(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing";
    std::string what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISLNK(st.st_mode)  ? "a symbolic link"
                       : S_ISREG(st.st_mode)  ? "a regular file"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    if (st.st_uid != ::geteuid()) what += " of user " + std::to_string(st.st_uid);
    return what;
}

std::string ObjectFileName(const std::string& name, const std::string& suffix) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const std::string encoded = EncodeName(name) + suffix;
    if (encoded.size() > MaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE, "The object's file name would have " +
                                                     std::to_string(encoded.size()) + " characters, more than " +
                                                     std::to_string(MaxEncodedName) + ".");
        return {};
    }
    return encoded;
}

std::string ObjectPath(const std::string& name, const std::string& suffix) {
    const std::string file = ObjectFileName(name, suffix);
    if (file.empty()) return {};
    const int folder = OpenObjectFolder();
    if (folder < 0) return {};
    ::close(folder);
    return SysPath("objects") + "/" + file;
}

int OpenObjectFolder() {
    const std::string folder = SysPath("objects");
    const int fd = OpenFolder(folder, true);
    if (fd < 0) RefuseObjectPath(folder, true, errno);
    return fd;
}

int OpenLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        RefuseObjectPath(path, false, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RefuseObjectPath(path, false, EACCES);
        return -1;
    }
    return fd;
}

bool CreateRecord(const std::string& name) {
    RecordPlace place;
    if (!place.Open(name)) return false;
    const int fd = ::openat(place.folder, place.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                            0600);
    if (fd < 0) {
        RefuseRecordWrite(errno);
        RefuseRecordPlace(place);
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        SetLastError(ERROR_ACCESS_DENIED);
        RefuseRecordPlace(place);
        return false;
    }
    // The entry reaches the disk: a record is made for the case that the
    // machine goes down before it is removed.
    if (::fsync(place.folder) != 0) {
        RefuseRecordWrite(errno);
        return false;
    }
    return true;
}

bool RemoveRecord(const std::string& name) {
    RecordPlace place;
    if (!place.Open(name)) return false;
    if (::unlinkat(place.folder, place.file.c_str(), 0) == 0 || errno == ENOENT) return true;
    RefuseRecordWrite(errno);
    return false;
}

bool RecordExists(const std::string& name) {
    RecordPlace place;
    if (!place.Open(name)) return false;
    struct stat st {};
    return ::fstatat(place.folder, place.file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace os
