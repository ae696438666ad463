/*
 * Opens COM ports by name and runs them as streams over a non-blocking terminal descriptor.
 * OpenSerialPort turns the name into a number and asks FindSerialPort for the target: either a
 * device node of this computer, opened, flocked and marked exclusive, or a simulated port whose
 * provider opens a session, guarded by a lock file. The resulting SerialPort goes into the handle
 * table. Its Read and Write carry out COMMTIMEOUTS with poll, reading the time-outs from a
 * process-wide map keyed by port number, so every handle of a port shares them. GetCommState and
 * SetCommState translate between DCB and termios, and SetCommState reads the line back to confirm
 * the change.
 */
#include "os/Serial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "os/Error.h"
#include "os/Files.h"
#include "os/SerialEnum.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

// Pairs a baud rate with its termios code; rates missing from kSpeeds cannot be set and read back
// as 0.
struct Speed {
    u32 baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The time-outs of each port: they belong to the port, not to one handle.
std::mutex timeoutLock;
std::map<u32, COMMTIMEOUTS>& PortTimeouts() {
    // Entries are never erased, so time-outs set on a port still apply after it is closed and
    // opened again in this process.
    static std::map<u32, COMMTIMEOUTS> timeouts;
    return timeouts;
}

COMMTIMEOUTS TimeoutsOf(u32 number) {
    std::lock_guard<std::mutex> guard(timeoutLock);
    // operator[] inserts a default entry for a port whose time-outs were never set.
    return PortTimeouts()[number];
}

// The time `ms` milliseconds from now; the clock's last point for a time it
// cannot count that far.
Clock::time_point DeadlineIn(u64 ms) {
    const Clock::time_point now = Clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now).count();
    // Clamping keeps now + ms from overflowing the time point. The largest request, (2^32−1)·size
    // plus a constant, still fits in u64.
    return ms >= u64(left) ? Clock::time_point::max() : now + std::chrono::milliseconds(ms);
}

// Milliseconds left until `deadline`, at least 0 and at most INT_MAX.
int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll takes an int, and a deadline already past must give 0 rather than a negative, which
    // poll would read as "wait forever".
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for the descriptor to become readable or writable: the events
// seen, 0 on time-out.
short WaitFor(int fd, short events, int timeoutMs) {
    pollfd p {fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        // revents can carry hang-up or error bits even though only `events` was asked for.
        return n > 0 ? p.revents : 0;
    }
}

// poll reports these whatever events were requested; the read and write loops treat them as a dead
// line.
constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

class SerialPort : public StreamObject {
public:
    SerialPort(u32 number, u32 access, int fd, int lockFd, std::unique_ptr<SerialSession> session)
        : number_(number), access_(access), fd_(fd), lockFd_(lockFd), session_(std::move(session)) {}

    ~SerialPort() override {
        if (session_) {
            // The session is ended before the lock file is closed, so another opener cannot take
            // the simulated port while the old session still runs.
            session_.reset();  // ends the device's side and closes its terminal
        } else {
            ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);  // lets go of the flock
        }
        if (lockFd_ >= 0) ::close(lockFd_);
    }

    u32 Number() const { return number_; }
    int Fd() const { return fd_; }

    bool Read(void* buffer, u32 size, u32* bytesRead) override {
        if (!(access_ & GENERIC_READ)) return Refuse(ERROR_ACCESS_DENIED);
        const COMMTIMEOUTS t = TimeoutsOf(number_);
        // ReadIntervalTimeout MAXDWORD with both total terms 0 means: return at once with whatever
        // is buffered, possibly nothing.
        const bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                            t.ReadTotalTimeoutConstant == 0;
        // MAXDWORD, MAXDWORD and a finite constant mean: wait up to the constant for the first
        // data, then return as soon as one read yields bytes.
        const bool firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                               t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
        // For example, a multiplier of 10, a size of 100 and a constant of 50 give a 1050 ms
        // total. A total of 0 means no total limit.
        const u64 totalMs = firstByte ? t.ReadTotalTimeoutConstant
                                      : u64(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
        // The interval limit starts only after the first byte arrives, measured from the latest
        // byte.
        const bool interval = !firstByte && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
        const Clock::time_point deadline = DeadlineIn(totalMs);
        Clock::time_point lastByte;
        u8* bytes = static_cast<u8*>(buffer);
        u32 done = 0;
        bool hungUp = false;
        while (done < size) {
            ssize_t n = ::read(fd_, bytes + done, size - done);
            if (n > 0) {
                done += u32(n);
                lastByte = Clock::now();
                // In first-byte mode one successful read ends the call even if fewer than `size`
                // bytes came.
                if (firstByte) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A raw terminal answers 0 when nothing is there; after a hang-up
            // it keeps answering so, and the read fails.
            if ((n < 0 && errno != EAGAIN) || hungUp) {
                *bytesRead = done;
                // Bytes already read are still reported through *bytesRead when the read fails.
                return Refuse(ERROR_GEN_FAILURE);
            }
            if (atOnce) break;
            int wait = -1;
            // -1 makes poll wait with no limit when there is no total time-out.
            if (totalMs != 0) wait = MsUntil(deadline);
            if (interval && done > 0)
                wait = std::min(wait < 0 ? INT_MAX : wait,
                                MsUntil(lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout)));
            // A time-out is not an error: the call succeeds with the bytes gathered so far.
            if (wait == 0) break;
            const short seen = WaitFor(fd_, POLLIN, wait);
            if (seen == 0) break;
            // hungUp is acted on only by the next read: if that read still gets nothing, the call
            // fails.
            hungUp = (seen & kHangUp) != 0;
        }
        *bytesRead = done;
        return true;
    }

    bool Write(const void* data, u32 size, u32* bytesWritten) override {
        if (!(access_ & GENERIC_WRITE)) return Refuse(ERROR_ACCESS_DENIED);
        const COMMTIMEOUTS t = TimeoutsOf(number_);
        // As in Read, a total of 0 means the write waits until every byte is out.
        const u64 totalMs = u64(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant;
        const Clock::time_point deadline = DeadlineIn(totalMs);
        const u8* bytes = static_cast<const u8*>(data);
        u32 done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, bytes + done, size - done);
            if (n > 0) {
                done += u32(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                *bytesWritten = done;
                return Refuse(ERROR_GEN_FAILURE);
            }
            const int wait = totalMs != 0 ? MsUntil(deadline) : -1;
            const short seen = wait == 0 ? 0 : WaitFor(fd_, POLLOUT, wait);
            // A write time-out returns success with a partial count in *bytesWritten.
            if (seen == 0) break;
            if (seen & kHangUp) {
                *bytesWritten = done;
                return Refuse(ERROR_GEN_FAILURE);
            }
        }
        *bytesWritten = done;
        return true;
    }

private:
    static bool Refuse(u32 error) {
        SetLastError(error);
        return false;
    }

    u32 number_;
    u32 access_;
    int fd_;
    int lockFd_;
    std::unique_ptr<SerialSession> session_;
};

std::shared_ptr<SerialPort> PortOf(Handle handle) {
    auto port = std::dynamic_pointer_cast<SerialPort>(ReferenceObject(handle));
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

u32 OpenError(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case EBUSY:
    case EACCES:
    case EPERM:
    // EWOULDBLOCK comes from the nonblocking flock and EBUSY from a device held exclusively, so a
    // port in use answers ERROR_ACCESS_DENIED.
    case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

// Takes everything away that a terminal does to the bytes (echo, line
// editing, translation, flow control): a serial port of the system has none
// of it. Speed and framing stay as they are.
void MakeRaw(termios& t) {
    // cfmakeraw forces 8 bits and no parity, so the framing bits are saved first and put back
    // below.
    const tcflag_t framing = t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB);
    ::cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= framing | CLOCAL | CREAD;
    // With VMIN and VTIME at 0 and O_NONBLOCK set, a read never waits; all waiting is done by poll
    // in Read.
    t.c_cc[VMIN] = 0;  // reads wait by the port's time-outs, not the terminal's
    t.c_cc[VTIME] = 0;
}

// Makes `fd` a port: a terminal, raw, non-blocking. -1 with errno set.
int PrepareTerminal(int fd) {
    struct stat st {};
    termios t {};
    // A descriptor that is not a character device or not a terminal fails with EINVAL, which
    // OpenError maps to ERROR_GEN_FAILURE.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &t) != 0) {
        errno = EINVAL;
        return -1;
    }
    MakeRaw(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// This computer's device: opened without becoming our controlling terminal,
// held by an flock, and marked exclusive for other programs.
int OpenNode(const std::string& node) {
    // O_NOFOLLOW refuses a node that is itself a symbolic link.
    int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || PrepareTerminal(fd) < 0) {
        // errno is saved because close may change it, and OpenError needs the cause of the
        // failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// The lock file of a simulated port, taken; -1 with errno set.
int TakeLockFile(const std::string& path) {
    int fd = OpenRegularFile(path, O_RDWR | O_CREAT);
    // Returns directly both when the open fails and when the lock is taken.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

Handle Fail(u32 error) {
    SetLastError(error);
    return InvalidHandle;
}

}  // namespace

bool IsSerialPortName(const std::string& name) {
    u32 number = 0;
    return ParseComName(name, number);
}

Handle OpenSerialPort(const std::string& name, u32 access) {
    u32 number = 0;
    SerialPortTarget target;
    if (!ParseComName(name, number)) return Fail(ERROR_FILE_NOT_FOUND);
    // Gives InvalidHandle without setting a last error here.
    if (!FindSerialPort(number, target)) return InvalidHandle;
    if (!target.Provider) {
        int fd = OpenNode(target.Node);
        if (fd < 0) return Fail(OpenError(errno));
        return InsertObject(std::make_shared<SerialPort>(number, access, fd, -1, nullptr));
    }
    // The lock is taken before the provider is asked, so only one opener at a time can start a
    // session for this port.
    int lockFd = TakeLockFile(target.LockPath);
    if (lockFd < 0) return Fail(OpenError(errno));
    u32 error = ERROR_FILE_NOT_FOUND;
    std::unique_ptr<SerialSession> session = target.Provider->Open(number, &error);
    if (!session || PrepareTerminal(session->Fd()) < 0) {
        session.reset();
        ::close(lockFd);
        // A provider that reports success yet gives no usable terminal is answered with
        // ERROR_GEN_FAILURE.
        return Fail(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
    }
    // The descriptor is read before `session` is moved into the constructor call, where
    // session->Fd() would no longer be usable.
    const int fd = session->Fd();
    return InsertObject(std::make_shared<SerialPort>(number, access, fd, lockFd, std::move(session)));
}

// Only the handle is checked; the queue sizes are ignored.
bool SetupComm(Handle port, u32 inQueue, u32 outQueue) { return PortOf(port) != nullptr; }

bool GetCommState(Handle port, DCB* dcb) {
    auto p = PortOf(port);
    if (!p) return false;
    termios t {};
    if (!dcb || ::tcgetattr(p->Fd(), &t) != 0) {
        SetLastError(dcb ? ERROR_GEN_FAILURE : ERROR_INVALID_PARAMETER);
        return false;
    }
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = 0;
    for (const Speed& s : kSpeeds)
        if (s.code == ::cfgetospeed(&t)) dcb->BaudRate = s.baud;
    const tcflag_t size = t.c_cflag & CSIZE;
    dcb->ByteSize = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    dcb->Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return true;
}

bool SetCommState(Handle port, const DCB* dcb) {
    auto p = PortOf(port);
    if (!p) return false;
    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds)
        if (dcb && s.baud == dcb->BaudRate) speed = &s;
    // A null dcb leaves speed null, so the || stops at !speed and dcb is never dereferenced.
    if (!speed || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > EVENPARITY ||
        (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    termios before {};
    if (::tcgetattr(p->Fd(), &before) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    termios t = before;
    MakeRaw(t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize is known to be 5 to 8 here, giving index 0 to 3.
    t.c_cflag |= sizes[dcb->ByteSize - 5];
    if (dcb->Parity != NOPARITY) t.c_cflag |= PARENB | (dcb->Parity == ODDPARITY ? PARODD : 0);
    if (dcb->StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
    if (::cfsetispeed(&t, speed->code) != 0 || ::cfsetospeed(&t, speed->code) != 0 ||
        ::tcsetattr(p->Fd(), TCSANOW, &t) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // The terminal takes what it can; settings the device cannot run (a pty
    // has 8 bits and no parity) are refused, and the line stays as it was.
    DCB now;
    // For example, asking a pty for 7 bits reads back 8, so the old settings are restored and
    // ERROR_INVALID_PARAMETER is reported.
    if (!GetCommState(port, &now) || now.BaudRate != dcb->BaudRate || now.ByteSize != dcb->ByteSize ||
        now.Parity != dcb->Parity || now.StopBits != dcb->StopBits) {
        ::tcsetattr(p->Fd(), TCSANOW, &before);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool GetCommTimeouts(Handle port, COMMTIMEOUTS* timeouts) {
    auto p = PortOf(port);
    if (!p) return false;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *timeouts = TimeoutsOf(p->Number());
    return true;
}

bool SetCommTimeouts(Handle port, const COMMTIMEOUTS* timeouts) {
    auto p = PortOf(port);
    if (!p) return false;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> guard(timeoutLock);
    // The time-outs take effect for every handle of this port number in the process, including
    // handles opened later.
    PortTimeouts()[p->Number()] = *timeouts;
    return true;
}

bool PurgeComm(Handle port, u32 flags) {
    auto p = PortOf(port);
    if (!p) return false;
    // PURGE_TXABORT and PURGE_RXABORT are accepted but do nothing, since every read and write here
    // completes within its call.
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool ok = true;
    // `&& ok` is written last so the second flush still runs after the first one fails.
    if (flags & PURGE_TXCLEAR) ok = ::tcflush(p->Fd(), TCOFLUSH) == 0 && ok;
    if (flags & PURGE_RXCLEAR) ok = ::tcflush(p->Fd(), TCIFLUSH) == 0 && ok;
    if (!ok) SetLastError(ERROR_GEN_FAILURE);
    return ok;
}

}  // namespace os
