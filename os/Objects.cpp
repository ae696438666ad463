#include "os/Objects.h"

#include <cerrno>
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

}  // namespace

std::string ObjectFileName(const std::string& name, const std::string& suffix) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const std::string encoded = EncodeName(name) + suffix;
    if (encoded.size() > MaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    return encoded;
}

std::string ObjectPath(const std::string& name, const std::string& suffix) {
    const std::string file = ObjectFileName(name, suffix);
    if (file.empty()) return {};
    const std::string folder = SysPath("objects");
    if (!CreateFolders(folder)) return {};
    return folder + "/" + file;
}

int OpenObjectFolder() {
    const int fd = OpenFolder(SysPath("objects"), true);
    if (fd < 0) SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return fd;
}

int OpenLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

}  // namespace os
