#include "lighting/Fileio.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Files.h"

bool ReadRegularFile(const std::string& path, size_t limit, std::vector<u8>& data) {
    data.clear();
    // Non-blocking, so that a FIFO planted under the name cannot stall the
    // open; regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<u64>(st.st_size) <= limit;
    u8 chunk[8192];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (data.size() + static_cast<size_t>(n) > limit) ok = false;  // grew while read
        else data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (!ok) data.clear();
    return ok;
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write) {
    return os::SaveFile(path, [&](int fd) {
        // The stream writes through its own descriptor: the save's stays open.
        const int own = ::dup(fd);
        FILE* file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
        if (!file) {
            if (own >= 0) ::close(own);
            return false;
        }
        bool ok = write(file);
        ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
        return std::fclose(file) == 0 && ok;
    });
}
