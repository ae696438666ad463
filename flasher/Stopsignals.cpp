#include "flasher/Stopsignals.h"

#include <iterator>

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t stopSignal = 0;

// The first request stays: it is the one the run ends for.
void RecordStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

// Makes `signal` record a stop unless it is ignored; `previous` gets the
// disposition it had. False when it was left as it was.
bool InstallRecorder(int signal, struct sigaction* previous) {
    if (::sigaction(signal, nullptr, previous) != 0 || previous->sa_handler == SIG_IGN) return false;
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the run itself notices the stop.
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

static_assert(std::size(StopSignals) == TStopSignals::Count);

TStopSignals::TStopSignals() {
    for (int i = 0; i < Count; ++i) installed_[i] = InstallRecorder(StopSignals[i], &previous_[i]);
}

TStopSignals::~TStopSignals() {
    for (int i = 0; i < Count; ++i)
        if (installed_[i]) ::sigaction(StopSignals[i], &previous_[i], nullptr);
}

void RecordStopsUntilExit() {
    struct sigaction previous {};
    for (int signal : StopSignals) InstallRecorder(signal, &previous);
}

bool StopRequested() { return stopSignal != 0; }

int StopSignal() { return stopSignal; }

const char* StopSignalName(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
    }
}

void RequestStop(int signal) { RecordStop(signal); }

void ClearStopRequest() { stopSignal = 0; }
