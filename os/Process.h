#pragma once
// Starting other programs: a process started with an argument vector (no
// shell ever reads it), waited for through its handle, its exit code read;
// and a link opened with the desktop's handler.
//
// A process handle is a waitable object (os/Semaphore.h WaitForSingleObject):
// the wait ends when the process has ended, and then it is reaped. A handle
// closed while its process still runs leaves it running; it is reaped by a
// later start or wait of this layer.
#include <string>
#include <vector>

#include "base/Types.h"
#include "os/Handle.h"

namespace os {

// The exit code of a process that has not ended yet.
inline constexpr u32 STILL_ACTIVE = 259;

struct ProcessInformation {
    Handle Process = InvalidHandle;
    u32 ProcessId = 0;
};

// Starts the program `args[0]`, an absolute path, with the argument vector
// `args`, the environment of this process and `folder` as its working folder
// (empty: this process's). It runs without a console: its standard input,
// output and error are the null device, no other descriptor of this
// process reaches it, and it runs in a session of its own, so the signals
// of our terminal (Ctrl+C, a hang-up) do not reach it. False with the last error when it cannot start
// (ERROR_INVALID_PARAMETER for a relative or empty path,
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED for a program that cannot run).
bool CreateProcess(const std::vector<std::string>& args, const std::string& folder, ProcessInformation& info);

// The exit code of an ended process (128 + the signal's number when a signal
// ended it) or STILL_ACTIVE. False for a handle that names no process.
bool GetExitCodeProcess(Handle process, u32* exitCode);

// The number of the signal that ended a process; 0 while it runs or when it
// ended by itself (an exit code of 137 is an exit code, not signal 9). False
// for a handle that names no process.
bool GetProcessEndSignal(Handle process, u32* signal);

// Opens `target` (a web link) with the desktop's handler, xdg-open, and
// does not wait for it. False for a refused target (empty, beginning with
// '-', holding a control character) or when the handler cannot start.
bool ShellOpen(const std::string& target);

}  // namespace os
