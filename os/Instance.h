#pragma once
// One running instance of a program per user and sysroot, and messages from
// later starts to it.
//
// The instance lock is the lock file "<name>.instance" under the sysroot's
// objects: the running instance holds an exclusive lock on it for its whole
// life, so taking it is the one atomic check, and the system frees it when
// the process ends however it ends. Beside it the running instance listens
// on the local socket "<name>.socket", bound and reached through a
// descriptor of the objects folder, so the sysroot's path may be of any
// length; another start of the same program
// connects there and sends message numbers (32 bits each), which the
// instance hands to its deliver function. Only a peer of the same user is
// heard, and a sender only talks to a listener of its own user.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Types.h"

namespace os {

struct SocketPlace;

class SingleInstance {
public:
    // Takes the instance lock of `name`. Null when another process holds it
    // (last error ERROR_ALREADY_EXISTS) or it cannot be taken (another
    // error).
    static std::unique_ptr<SingleInstance> Acquire(const std::string& name);

    // Stops listening, removes the socket and frees the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts listening: every message number a start of the same user sends
    // is handed to `deliver` on the listener's own thread. False with the
    // last error when the socket cannot be made.
    bool Listen(std::function<void(u32 message)> deliver);

private:
    SingleInstance(std::string name, int lockFd);
    void Serve();
    void TakeMessages(int connection);

    std::string name_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int stopFd_ = -1;  // an event descriptor that ends the listener
    std::unique_ptr<SocketPlace> socket_;  // once bound: removed again at the end
    std::function<void(u32)> deliver_;
    std::thread listener_;
};

// True while a process holds the instance lock of `name`.
bool InstanceRunning(const std::string& name);

// Sends the messages, in order, to the running instance of `name`. False
// when none listens, the listener is another user's, a symbolic link stands
// at the socket's place (never followed), or the write fails.
bool SendToInstance(const std::string& name, const std::vector<u32>& messages);

}  // namespace os
