#include "app/Programstart.h"

#include <cctype>

#include "app/Usermsg.h"
#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "os/Clock.h"
#include "os/Console.h"
#include "os/Error.h"
#include "os/Utf8.h"
#include "ui/Application.h"

namespace {

constexpr unsigned PollMs = 50;

bool SameOption(const std::string& arg, const char* option) {
    const std::string_view want(option);
    if (arg.size() != want.size()) return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(arg[i])) != want[i]) return false;
    return true;
}

// Waits until the instance has ended (its lock is free), at most `ms`;
// false when it still runs then.
bool WaitForEnd(const std::string& name, unsigned ms) {
    for (unsigned waited = 0; waited < ms; waited += PollMs) {
        if (!os::InstanceRunning(name)) return true;
        os::Sleep(PollMs);
    }
    return !os::InstanceRunning(name);
}

// A line on standard error: what a start says whether or not its debug
// console is open.
void TellUser(const std::string& text) { os::WriteConsoleA(os::GetStdHandle(os::STD_ERROR_HANDLE), text + "\n"); }

// Sends the messages to the running instance, trying again while it runs
// and does not listen yet, at most kListenWaitMs. When it cannot be reached
// though it runs, says so on standard error (the console of a refused start
// stays closed).
bool TellRunningInstance(const std::string& name, const std::vector<u32>& messages) {
    for (unsigned waited = 0;; waited += PollMs) {
        if (os::SendToInstance(name, messages)) return true;
        const std::string why = os::LastErrorText();
        if (!os::InstanceRunning(name)) return false;
        if (waited >= kListenWaitMs) {
            TellUser(name + " is running but takes no messages from later starts: " + why);
            return false;
        }
        os::Sleep(PollMs);
    }
}

}  // namespace

TStartOptions ReadStartOptions(const std::vector<std::string>& args) {
    TStartOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        options.Uninstall |= SameOption(args[i], "/UNINSTALL");
        options.Debug |= SameOption(args[i], "/DEBUG");
    }
    return options;
}

bool CheckSingleInstance(const std::vector<std::string>& args, std::unique_ptr<os::SingleInstance>& instance) {
    const TStartOptions options = ReadStartOptions(args);
    const std::string name = os::Utf8FromWide(GetAppFileName());
    if (options.Uninstall) {
        if (TellRunningInstance(name, {UM_UNINSTALL, UM_APP_CLOSE}) && !WaitForEnd(name, kUninstallWaitMs))
            TellUser(name + " was asked to close and still runs after " + std::to_string(kUninstallWaitMs / 1000) +
                     " seconds; this start gives up waiting");
        return false;
    }
    instance = os::SingleInstance::Acquire(name);
    if (!instance && os::GetLastError() == os::ERROR_ALREADY_EXISTS) {
        TellRunningInstance(name, {UM_SECOND_INSTANCE});
        return false;
    }
    TDebugConsole* console = TDebugConsole::Instance(options.Debug);
    if (!instance) {
        // Starts anyway, as the only instance it can tell of.
        const std::string why = os::LastErrorText();
        console->WriteStatusA("Single instance", why.c_str(), 14);
        TellUser(name + " runs without its single-instance lock, so another start may run beside it: " + why);
    }
    return true;
}

bool OpenDisplay() {
    try {
        Application->Initialize();
        return true;
    } catch (const Exception& e) {
        TellUser(os::Utf8FromWide(GetAppFileName()) + ": " + os::Utf8FromWide(e.Message));
        return false;
    }
}

bool ListenForLaterStarts(os::SingleInstance* instance) {
    if (!instance) return false;  // CheckSingleInstance has said why there is no lock
    const HWND application = Application->Handle();
    const bool listening = instance->Listen([application](u32 message) {
        if (message == UM_APP_CLOSE || message == UM_SECOND_INSTANCE || message == UM_UNINSTALL)
            PostMessage(application, message, 0, 0);
    });
    if (!listening) {
        const std::string why = "no messages from later starts: " + os::LastErrorText();
        TDebugConsole::Instance(false)->WriteStatusA("Single instance", why.c_str(), 14);
    }
    return listening;
}
