#pragma once
// Writes a whole buffer to a file descriptor: the write loop of os/ and sim/.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace os {

// Writes all `size` bytes, retrying when interrupted. Returns the bytes
// written; fewer than `size` on failure, with errno set by the failed write
// (0 when the descriptor took nothing more).
inline size_t WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace os
