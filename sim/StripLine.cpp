// The strip's side of its serial line: for each open of the strip's port, a
// pseudo-terminal whose slave side goes to the serial layer and whose master
// side a thread of the opening process serves with the strip model until the
// port is closed. The thread cuts the byte stream into messages, hands each
// to the model and sends the model's answers back, late ones when they are
// due.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "os/Error.h"
#include "os/SerialEnum.h"
#include "sim/Strip.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDrainQuietMs = 20;

static_assert(sizeof(termios) <= sizeof(StripState::line));

// The line's settings the strip works at: 19200 baud, 8N1.
bool LineIsRight(int master) {
    termios t {};
    if (::tcgetattr(master, &t) != 0) return false;
    return ::cfgetospeed(&t) == B19200 && (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & (PARENB | CSTOPB));
}

// Cuts the byte stream into messages.
class Decoder {
public:
    // Takes one byte; true when it completes a message (Kind, Bytes, Length
    // until Clear).
    bool Feed(u8 byte) {
        if (length_ == 0 && byte == kStripMarker) {
            bytes_[length_++] = byte;
            kind_ = StripMessage::Marker;
            return true;
        }
        bytes_[length_++] = byte;
        if (length_ < kStripFrameLength) return false;
        bool probe = true;
        for (u32 i = 0; i < kStripFrameLength; ++i) probe = probe && bytes_[i] == kStripProbeByte;
        kind_ = probe ? StripMessage::Probe : StripMessage::Frame;
        return true;
    }
    // Bytes of a message that has not been completed.
    bool Unfinished() const { return length_ > 0 && kind_ == StripMessage::Stray; }

    StripMessage Kind() const { return kind_; }
    const u8* Bytes() const { return bytes_; }
    u32 Length() const { return length_; }
    // Starts the next message.
    void Clear() {
        length_ = 0;
        kind_ = StripMessage::Stray;
    }

private:
    u8 bytes_[kStripFrameLength] = {};
    u32 length_ = 0;
    StripMessage kind_ = StripMessage::Stray;
};

struct PendingAnswer {
    Clock::time_point due;
    std::vector<u8> bytes;
};

class StripLine : public os::SerialSession {
public:
    // Takes the two sides of the pty and the stop pipe; starts serving.
    StripLine(std::unique_ptr<Machine> m, u16 instance, int master, int slave, const int stop[2])
        : m_(std::move(m)), instance_(instance), master_(master), slave_(slave), stop_{stop[0], stop[1]} {
        RestoreLine();
        thread_ = std::thread([this] { Serve(); });
    }

    ~StripLine() override {
        const char stop = 's';
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        SaveLine();
        for (int fd : {slave_, master_, stop_[0], stop_[1]}) ::close(fd);
    }

    int Fd() const override { return slave_; }

private:
    // The settings the strip's line kept from its last open.
    void RestoreLine() {
        Machine::Guard g(*m_);
        const StripState* st = m_->State<StripState>(kStripKind, instance_);
        termios t {};
        if (!st || !st->lineSaved) return;
        std::memcpy(&t, st->line, sizeof t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }

    void SaveLine() {
        termios t {};
        if (::tcgetattr(slave_, &t) != 0) return;
        Machine::Guard g(*m_);
        StripState* st = m_->State<StripState>(kStripKind, instance_);
        if (!st) return;
        std::memcpy(st->line, &t, sizeof t);
        st->lineSaved = 1;
    }

    void Serve() {
        Clock::time_point lastByte = Clock::now();
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            int n = ::poll(fds, 2, WaitMs(lastByte));
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && fds[1].revents) {
                Drain();  // what was sent before the close still reaches the strip
                break;
            }
            if (n > 0 && fds[0].revents) {
                if (!Receive(true)) break;  // the line is gone
                lastByte = Clock::now();
            }
            SendDueAnswers();
            if (decoder_.Unfinished() && Clock::now() - lastByte >= std::chrono::milliseconds(kStripGapMs))
                Deliver(StripMessage::Stray, false);
        }
    }

    // How long to wait for bytes: until the next answer is due or an
    // unfinished message turns stray.
    int WaitMs(Clock::time_point lastByte) const {
        Clock::time_point until = Clock::time_point::max();
        for (const auto& a : pending_) until = std::min(until, a.due);
        if (decoder_.Unfinished()) until = std::min(until, lastByte + std::chrono::milliseconds(kStripGapMs));
        if (until == Clock::time_point::max()) return -1;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1;
        return int(std::clamp<long long>(ms, 0, INT_MAX));
    }

    // Reads what has arrived and hands each message to the model; false
    // when the line is gone.
    bool Receive(bool answer) {
        u8 buffer[256];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 && errno == EAGAIN;
            if (!LineIsRight(master_)) {
                // Bytes sent at another speed or framing: noise to the strip.
                if (decoder_.Unfinished()) Deliver(StripMessage::Stray, answer);
                for (ssize_t i = 0; i < n; i += kStripFrameLength) {
                    const u32 length = u32(std::min<ssize_t>(n - i, kStripFrameLength));
                    Hand(StripMessage::Stray, buffer + i, length, answer);
                }
                continue;
            }
            for (ssize_t i = 0; i < n; ++i)
                if (decoder_.Feed(buffer[i])) Deliver(decoder_.Kind(), answer);
        }
    }

    // Bytes written just before the close may still be on their way through
    // the pty: take them until the line has been quiet for a moment.
    void Drain() {
        pollfd fd {master_, POLLIN, 0};
        while (::poll(&fd, 1, kDrainQuietMs) > 0 && Receive(false)) {
        }
        if (decoder_.Unfinished()) Deliver(StripMessage::Stray, false);
    }

    void Deliver(StripMessage kind, bool answer) {
        Hand(kind, decoder_.Bytes(), decoder_.Length(), answer);
        decoder_.Clear();
    }

    void Hand(StripMessage kind, const u8* bytes, u32 length, bool answer) {
        u32 delayMs = 0;
        std::vector<u8> reply = StripReceive(*m_, instance_, kind, bytes, length, delayMs);
        if (!answer || reply.empty()) return;
        pending_.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::move(reply)});
        SendDueAnswers();
    }

    void SendDueAnswers() {
        const Clock::time_point now = Clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            // The host's side takes what fits; the rest is lost, as on a wire.
            ssize_t written = 0;
            do {
                written = ::write(master_, it->bytes.data(), it->bytes.size());
            } while (written < 0 && errno == EINTR);
            it = pending_.erase(it);
        }
    }

    std::unique_ptr<Machine> m_;
    u16 instance_;
    int master_;
    int slave_;
    int stop_[2];
    Decoder decoder_;
    std::vector<PendingAnswer> pending_;
    std::thread thread_;
};

// A new pseudo-terminal: master and slave, owner-only, neither our
// controlling terminal. False with errno set.
bool OpenPty(int& master, int& slave) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0) return false;
    if (::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::ptsname_r(master, name, sizeof name) == 0) {
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (slave >= 0) {
            ::fchmod(slave, 0600);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            return true;
        }
    }
    const int error = errno;
    ::close(master);
    errno = error;
    return false;
}

class Provider : public os::SerialProvider {
public:
    const char* Name() const override { return "strip"; }

    std::unique_ptr<os::SerialSession> Open(u32 number, u32* error) override {
        *error = os::ERROR_FILE_NOT_FOUND;
        std::unique_ptr<Machine> m = Machine::Open();
        u16 instance = 0;
        if (!m || !FindStrip(*m, number, instance)) return nullptr;
        int master = -1, slave = -1, stop[2] = {-1, -1};
        if (!OpenPty(master, slave)) {
            *error = os::ERROR_GEN_FAILURE;
            return nullptr;
        }
        if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(master);
            ::close(slave);
            *error = os::ERROR_GEN_FAILURE;
            return nullptr;
        }
        {
            Machine::Guard g(*m);
            m->State<StripState>(kStripKind, instance)->opens++;
        }
        *error = os::ERROR_SUCCESS;
        return std::make_unique<StripLine>(std::move(m), instance, master, slave, stop);
    }
};

}  // namespace

os::SerialProvider& StripLineProvider() {
    static Provider provider;
    return provider;
}

}  // namespace sim
