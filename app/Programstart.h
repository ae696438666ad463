#pragma once
// Velarin's start: its command-line options and the single-instance check.
//
// Options are whole arguments after the program's path, matched without
// regard to letter case:
//   /UNINSTALL  ask the running instance to close; never starts a window
//   /DEBUG      open the debug console (only when this start runs)
#include <memory>
#include <string>
#include <vector>

#include "os/Instance.h"

struct TStartOptions {
    bool Uninstall = false;
    bool Debug = false;
};

// The options among `args` (args[0], the program's path, is not looked at).
TStartOptions ReadStartOptions(const std::vector<std::string>& args);

// The application object's title, by which the running instance is known.
inline constexpr const wchar_t* kApplicationTitle = L"NorvikRUZOro";

// How long a start with "/UNINSTALL" waits for the running instance to end.
inline constexpr unsigned kUninstallWaitMs = 7000;

// How long a later start keeps trying to reach a running instance that does
// not listen (yet: it listens once its application is initialised).
inline constexpr unsigned kListenWaitMs = 2000;

// Decides whether this start runs. With an instance of the same program
// file running: a plain start tells it so (UM_SECOND_INSTANCE), a start with
// "/UNINSTALL" asks it to close (UM_UNINSTALL, then UM_APP_CLOSE) and waits
// until it has ended, at most kUninstallWaitMs; both return false, and when
// the running instance cannot be reached within kListenWaitMs, or still
// runs when the wait is over, they say so on standard error. With none:
// "/UNINSTALL" returns false; otherwise the debug console is requested for
// the first time (enabled by "/DEBUG"), the instance lock is taken into
// `instance`, and the result is true; a lock that cannot be taken leaves
// `instance` null, and why is said on the debug console and on standard
// error.
bool CheckSingleInstance(const std::vector<std::string>& args, std::unique_ptr<os::SingleInstance>& instance);

// Opens the display for the application object; false, said on standard
// error, when there is none or it cannot be opened: no window, no box can
// show then.
bool OpenDisplay();

// Hands the messages of later starts to the application object. Called once
// the application is initialised: a message wakes the window system, which
// must not be replaced after that. False when there is no instance lock,
// or, said on the debug console, when the instance cannot listen.
bool ListenForLaterStarts(os::SingleInstance* instance);
