#include "os/Instance.h"

#include <poll.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "os/Error.h"
#include "os/Objects.h"
#include "os/Sysroot.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// A sender gets this long and this many messages per connection, so a peer
// that stalls or floods cannot hold the listener.
constexpr int ConnectionMs = 1000;
constexpr int MaxMessagesPerConnection = 16;

// True when the process at the other end runs as this process's user.
bool PeerIsOwnUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// The instance's socket, bound through a descriptor of the objects folder:
// "/proc/self/fd/N/<file>" fits a local socket's address (107 bytes) however
// long the sysroot's path is.
struct SocketPlace {
    int folder = -1;
    std::string file;
    sockaddr_un address{};

    SocketPlace() = default;
    SocketPlace(const SocketPlace&) = delete;
    SocketPlace& operator=(const SocketPlace&) = delete;
    ~SocketPlace() {
        if (folder >= 0) ::close(folder);
    }

    // False with the last error set when the folder cannot be opened or the
    // address does not fit (a program name of some 80 characters and more).
    bool Open(const std::string& name) {
        file = ObjectFileName(name, ".socket");
        if (file.empty()) return false;
        folder = OpenObjectFolder();
        if (folder < 0) return false;
        address.sun_family = AF_UNIX;
        const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + file;
        if (path.size() >= sizeof address.sun_path) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE, "A local socket's address holds " +
                                                         std::to_string(sizeof address.sun_path - 1) +
                                                         " characters, and " + path + " has " +
                                                         std::to_string(path.size()) + ".");
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address); }

    // The socket's path as messages name it, and what lies there.
    std::string Path() const { return SysPath("objects") + "/" + file; }
    std::string Found() const { return Path() + " is " + WhatIsAt(folder, file); }
};

namespace {

// Why a connection to the instance's socket failed, with what lies there.
void SetConnectError(int error, const SocketPlace& place) {
    struct stat st {};
    const bool socket = ::fstatat(place.folder, place.file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISSOCK(st.st_mode);
    if (error == ENOENT) {
        SetLastError(ERROR_FILE_NOT_FOUND, "There is no socket at " + place.Path() + ".");
    } else if (error == ECONNREFUSED) {
        SetLastError(ERROR_CONNECTION_REFUSED,
                     place.Found() + (socket ? " that nobody listens on." : ", not a socket."));
    } else {
        SetLastError(ERROR_ACCESS_DENIED, place.Found() + ".");
    }
}

// Connects `fd` to the instance's socket through a descriptor of what
// stands at its place, opened without following a link: a link there is
// refused, and nothing swapped in after the look is reached.
bool ConnectToSocket(int fd, const SocketPlace& place) {
    const int at = ::openat(place.folder, place.file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) {
        SetConnectError(errno, place);
        return false;
    }
    bool connected = false;
    struct stat st {};
    if (::fstat(at, &st) == 0 && S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED, place.Found() + ", and " + kNoLinkNote);
    } else {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/proc/self/fd/" + std::to_string(at);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!connected) SetConnectError(errno, place);
    }
    ::close(at);
    return connected;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const std::string& name) {
    const std::string path = ObjectPath(name, ".instance");
    if (path.empty()) return nullptr;
    const int fd = OpenLockFile(path);
    if (fd < 0) return nullptr;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        SetLastError(errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_GEN_FAILURE);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(name, fd));
}

SingleInstance::SingleInstance(std::string name, int lockFd) : name_(std::move(name)), lockFd_(lockFd) {}

SingleInstance::~SingleInstance() {
    if (listener_.joinable()) {
        const u64 one = 1;
        (void)!::write(stopFd_, &one, sizeof one);
        listener_.join();
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    // The socket goes while the lock is still held, so that it is never a
    // new instance's socket that is removed.
    if (socket_) ::unlinkat(socket_->folder, socket_->file.c_str(), 0);
    ::close(lockFd_);
}

bool SingleInstance::Listen(std::function<void(u32)> deliver) {
    if (listener_.joinable() || socket_) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    auto place = std::make_unique<SocketPlace>();
    if (!place->Open(name_)) return false;
    // What lies there is the socket of an instance that ended without
    // removing it; anything but a socket is left alone.
    struct stat st {};
    if (::fstatat(place->folder, place->file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED, place->Found() + ", not a socket, and is left alone.");
            return false;
        }
        if (::unlinkat(place->folder, place->file.c_str(), 0) != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || stopFd_ < 0 || ::bind(listenFd_, place->Address(), sizeof place->address) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    socket_ = std::move(place);
    if (::fchmodat(socket_->folder, socket_->file.c_str(), 0600, 0) != 0 || ::listen(listenFd_, 8) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    deliver_ = std::move(deliver);
    listener_ = std::thread([this] { Serve(); });
    return true;
}

void SingleInstance::Serve() {
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        if (PeerIsOwnUser(connection)) TakeMessages(connection);
        ::close(connection);
    }
}

void SingleInstance::TakeMessages(int connection) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ConnectionMs);
    unsigned char bytes[sizeof(u32)];
    size_t have = 0;
    int taken = 0;
    while (taken < MaxMessagesPerConnection) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {connection, POLLIN, 0}};
        const int ready = ::poll(fds, 2, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || fds[0].revents) return;
        const ssize_t n = ::read(connection, bytes + have, sizeof bytes - have);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        have += static_cast<size_t>(n);
        if (have < sizeof bytes) continue;
        u32 message = 0;
        std::memcpy(&message, bytes, sizeof message);
        have = 0;
        ++taken;
        deliver_(message);
    }
}

bool InstanceRunning(const std::string& name) {
    const std::string path = ObjectPath(name, ".instance");
    if (path.empty()) return false;
    const int fd = OpenLockFile(path);
    if (fd < 0) return false;
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool SendToInstance(const std::string& name, const std::vector<u32>& messages) {
    SocketPlace place;
    if (!place.Open(name)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    timeval limit{ConnectionMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool sent = ConnectToSocket(fd, place);
    if (sent && !PeerIsOwnUser(fd)) {
        sent = false;
        SetLastError(ERROR_ACCESS_DENIED, "The program listening at " + place.Path() + " runs as another user.");
    }
    if (sent) {
        for (u32 message : messages) {
            unsigned char bytes[sizeof message];
            std::memcpy(bytes, &message, sizeof message);
            size_t done = 0;
            while (sent && done < sizeof bytes) {
                const ssize_t n = ::send(fd, bytes + done, sizeof bytes - done, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) sent = false;
                else done += static_cast<size_t>(n);
            }
        }
        if (!sent) SetLastError(ERROR_GEN_FAILURE);
    }
    ::close(fd);
    return sent;
}

}  // namespace os
