/*
 * Checks SingleInstance. Acquire takes a per-name lock under the sysroot's objects folder and
 * fails while another holder has it. Listen serves a local socket that SendToInstance connects to,
 * delivering each 32-bit message to a callback on the listener's thread. The tests cover releasing
 * the lock on reset, sysroot paths longer than a socket address can hold, leftover sockets, and
 * stalled or flooding senders. They also check the error codes and texts given for whatever stands
 * where the lock file or socket belongs. Inbox turns the asynchronous deliveries into a list that
 * the test can wait on.
 */
#include "os/Instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "os/Error.h"
#include "os/Objects.h"
#include "os/ScopedVariable.h"
#include "os/testing/ScopedSysroot.h"

namespace {

using namespace std::chrono_literals;

// Collects what a listener delivers, on its thread.
class Inbox {
public:
    // The callback locks, appends and wakes any waiter. It captures this, so the Inbox must still
    // exist whenever the listener delivers.
    std::function<void(u32)> Deliver() {
        return [this](u32 m) {
            std::lock_guard<std::mutex> guard(lock_);
            messages_.push_back(m);
            changed_.notify_all();
        };
    }
    // The messages once `count` have come, or what came within two seconds.
    std::vector<u32> WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate guards against spurious wakeups. On timeout the messages gathered so far
        // are still returned, so a shortfall shows up as a mismatch rather than a hang.
        changed_.wait_for(guard, 2s, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<u32> messages_;
};

// A raw connection to the instance's socket.
int Connect(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = os::ObjectPath(name, ".socket");
    // The copy is limited to one byte less than the field, so the zero-initialised last byte keeps
    // the path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // EXPECT is used instead of ASSERT because gtest's ASSERT works only in functions returning
    // void. The caller owns the descriptor and must close it.
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST(SingleInstance, OneHolderPerNameUntilItGoes) {
    os::testing::ScopedSysroot sysroot;
    auto first = os::SingleInstance::Acquire("Velarin");
    ASSERT_TRUE(first);
    EXPECT_TRUE(os::InstanceRunning("Velarin"));

    // The lock is per name: a second Acquire fails with ERROR_ALREADY_EXISTS while the first
    // holder lives.
    EXPECT_FALSE(os::SingleInstance::Acquire("Velarin"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
    // Another program file name is another instance.
    auto other = os::SingleInstance::Acquire("Velarin-copy");
    EXPECT_TRUE(other);
    EXPECT_FALSE(os::InstanceRunning("Nothing"));

    // Resetting the holder releases the lock, so the name is free again and a new Acquire
    // succeeds.
    first.reset();
    EXPECT_FALSE(os::InstanceRunning("Velarin"));
    EXPECT_TRUE(os::SingleInstance::Acquire("Velarin"));
}

TEST(SingleInstance, MessagesArriveInOrderWhileItListens) {
    os::testing::ScopedSysroot sysroot;
    // Before any instance listens, a send fails instead of waiting.
    EXPECT_FALSE(os::SendToInstance("Velarin", {1})) << "nobody listens";

    auto instance = os::SingleInstance::Acquire("Velarin");
    ASSERT_TRUE(instance);
    Inbox inbox;
    ASSERT_TRUE(instance->Listen(inbox.Deliver()));
    EXPECT_FALSE(os::SendToInstance("Velarin-copy", {1})) << "another program's instance";
    ASSERT_TRUE(os::SendToInstance("Velarin", {0x81A0, 0x819E}));
    ASSERT_TRUE(os::SendToInstance("Velarin", {0x819F}));
    // Messages keep their order within one send and across sends.
    EXPECT_EQ(inbox.WaitFor(3), (std::vector<u32>{0x81A0, 0x819E, 0x819F}));

    instance.reset();
    EXPECT_FALSE(os::SendToInstance("Velarin", {1}));
}

// A local socket's address holds 107 bytes; the sysroot's path may be
// longer (an installation deep in a user's folders).
TEST(SingleInstance, MessagesArriveWhateverTheSysrootsPathLength) {
    os::testing::ScopedSysroot folder;
    // The lengths straddle the 107-byte limit of a socket address, from no extra folders up to
    // nearly three times the limit.
    for (size_t length : {size_t(0), size_t(77), size_t(108), size_t(150), size_t(300)}) {
        SCOPED_TRACE(length);
        // Folders of up to 60 characters below the temporary one.
        std::string root = folder.Path();
        // Appends "/" plus up to 60 'r' characters until the path reaches the target length. For
        // 150, the temporary path grows one folder at a time until it has 150 characters.
        while (root.size() < length) {
            root += '/';
            root.append(std::min<size_t>(60, length - root.size()), 'r');
        }
        // The variable points the sysroot at the deep path for this iteration only. The test never
        // creates that path, yet Acquire must still succeed.
        os::TScopedVariable variable("NORVIK_SYSROOT", root.c_str());
        auto instance = os::SingleInstance::Acquire("Velarin");
        ASSERT_TRUE(instance) << os::GetLastError();
        Inbox inbox;
        ASSERT_TRUE(instance->Listen(inbox.Deliver())) << os::GetLastError();
        EXPECT_TRUE(os::SendToInstance("Velarin", {0x81A0, 0x819E}));
        EXPECT_EQ(inbox.WaitFor(2), (std::vector<u32>{0x81A0, 0x819E}));
        instance.reset();
        // Resetting the instance removes its socket file from the deep objects folder.
        EXPECT_FALSE(std::filesystem::exists(root + "/objects/Velarin.socket")) << "removed at the end";
        EXPECT_FALSE(os::SendToInstance("Velarin", {1}));
    }
}

TEST(SingleInstance, ASocketLeftByAnEndedInstanceIsReplaced) {
    os::testing::ScopedSysroot sysroot;
    {
        // An instance that ended without cleaning up leaves its socket file.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = os::ObjectPath("Velarin", ".socket");
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Binding creates the socket file, and closing it without unlink leaves the file behind
        // with no listener.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(os::SendToInstance("Velarin", {1}));
    // Acquire succeeds over the leftover file, and Listen replaces it with a live socket.
    auto instance = os::SingleInstance::Acquire("Velarin");
    Inbox inbox;
    ASSERT_TRUE(instance->Listen(inbox.Deliver()));
    ASSERT_TRUE(os::SendToInstance("Velarin", {7}));
    EXPECT_EQ(inbox.WaitFor(1), std::vector<u32>{7});
}

TEST(SingleInstance, AStalledOrFloodingSenderDoesNotHoldTheListener) {
    os::testing::ScopedSysroot sysroot;
    auto instance = os::SingleInstance::Acquire("Velarin");
    Inbox inbox;
    ASSERT_TRUE(instance->Listen(inbox.Deliver()));

    // Half a message, then silence: dropped after the connection's time.
    const int stalled = Connect("Velarin");
    // Two bytes are half of one 32-bit message, so the listener waits on this connection until its
    // time runs out.
    ASSERT_EQ(::write(stalled, "\x01\x02", 2), 2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(os::SendToInstance("Velarin", {9}));
    EXPECT_EQ(inbox.WaitFor(1), std::vector<u32>{9});
    // The other sender's message must arrive well within three seconds, showing that the stalled
    // connection does not block the listener.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::close(stalled);

    // A flood: the first sixteen of one connection are taken, the rest is
    // dropped with it (the sender may see its writes fail).
    os::SendToInstance("Velarin", std::vector<u32>(100, 5));
    ASSERT_TRUE(os::SendToInstance("Velarin", {10}));
    // Eighteen messages are expected: the earlier 9, then sixteen 5s from the flood, then 10.
    std::vector<u32> got = inbox.WaitFor(18);
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(std::count(got.begin(), got.end(), 5u), 16);
    EXPECT_EQ(got.back(), 10u);
}

// What stands where the instance lock belongs is named, with why it is
// refused; so is a name too long for a file of the objects folder.
TEST(SingleInstance, ARefusedLockSaysWhatWasFound) {
    os::testing::ScopedSysroot sysroot;
    const std::string lock = sysroot.Path() + "/objects/Velarin.instance";
    // A folder planted at the lock file's path makes Acquire refuse, and the text names both the
    // path and the reason.
    ASSERT_TRUE(std::filesystem::create_directories(lock));
    EXPECT_FALSE(os::SingleInstance::Acquire("Velarin"));
    EXPECT_EQ(os::LastErrorText(),
              "Access was refused. " + lock + " is a folder, and only a regular file serves as a lock file.");

    // The file name is the 240-character name plus ".instance", 9 characters, giving 249, which is
    // over the 240 limit.
    EXPECT_FALSE(os::SingleInstance::Acquire(std::string(240, 'V')));
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(os::LastErrorText(),
              "The file name is too long. The object's file name would have 249 characters, more than 240.");
}

// A later start that cannot reach the running instance says what it found
// at the socket's place; an instance that cannot listen there says it too.
// A link there is not followed, not even to a socket that is listened on.
TEST(SingleInstance, WhatStandsInPlaceOfTheSocketIsSaid) {
    namespace fs = std::filesystem;
    os::testing::ScopedSysroot sysroot;
    const std::string socket = os::ObjectPath("Velarin", ".socket");
    const std::string elsewhere = os::ObjectPath("Elsewhere", ".socket");
    // This socket is bound and listened on but never accepted. It is closed once, after all cases.
    int elsewhereFd = -1;  // listens there, never accepts
    struct Case {
        const char* what;
        std::function<void()> plant;
        u32 error;
        std::string said;
        std::string listenerSaid;  // empty: the instance listens
    } cases[] = {
        {"nothing", [] {}, os::ERROR_FILE_NOT_FOUND, "The file does not exist. There is no socket at " + socket + ".",
         ""},
        {"a folder", [&] { fs::create_directory(socket); }, os::ERROR_CONNECTION_REFUSED,
         "No program took the connection. " + socket + " is a folder, not a socket.",
         "Access was refused. " + socket + " is a folder, not a socket, and is left alone."},
        {"a regular file", [&] { std::ofstream(socket) << "x"; }, os::ERROR_CONNECTION_REFUSED,
         "No program took the connection. " + socket + " is a regular file, not a socket.",
         "Access was refused. " + socket + " is a regular file, not a socket, and is left alone."},
        {"a socket of an ended instance",
         [&] {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         os::ERROR_CONNECTION_REFUSED, "No program took the connection. " + socket + " is a socket that nobody listens on.",
         ""},
        {"a link to a socket listened on elsewhere",
         [&] {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, elsewhere.c_str(), sizeof address.sun_path - 1);
             elsewhereFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_EQ(::bind(elsewhereFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ASSERT_EQ(::listen(elsewhereFd, 1), 0);
             fs::create_symlink(elsewhere, socket);
         },
         os::ERROR_ACCESS_DENIED,
         "Access was refused. " + socket + " is a symbolic link, and nothing below the sysroot is opened through a link.",
         "Access was refused. " + socket + " is a symbolic link, not a socket, and is left alone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself, not what it points to, so the socket elsewhere
        // survives between cases.
        fs::remove_all(socket);
        c.plant();
        // A sender must never connect through what was planted, and the error code and text say
        // what was found there.
        EXPECT_FALSE(os::SendToInstance("Velarin", {1}));
        EXPECT_EQ(os::GetLastError(), c.error);
        EXPECT_EQ(os::LastErrorText(), c.said);
        // The previous iteration's instance is gone by now, so Acquire succeeds in every case.
        auto instance = os::SingleInstance::Acquire("Velarin");
        ASSERT_TRUE(instance);
        Inbox inbox;
        // Listen succeeds only where nothing or a leftover socket was planted. A folder, a regular
        // file or a link is left in place and reported instead.
        EXPECT_EQ(instance->Listen(inbox.Deliver()), c.listenerSaid.empty());
        if (!c.listenerSaid.empty()) {
            EXPECT_EQ(os::LastErrorText(), c.listenerSaid);
        }
    }
    ::close(elsewhereFd);
}

}  // namespace
