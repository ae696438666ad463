#include "flasher/Stopsignals.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t stopSignal = 0;

void RecordStop(int signal) { stopSignal = signal; }

}  // namespace

static_assert(std::size(StopSignals) == TStopSignals::Count);

TStopSignals::TStopSignals() : TStopSignals({SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {}

TStopSignals::TStopSignals(std::initializer_list<int> signals) {
    for (int i = 0; i < Count; ++i) {
        if (std::find(signals.begin(), signals.end(), StopSignals[i]) == signals.end()) continue;
        if (::sigaction(StopSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RecordStop;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on: the job itself notices the stop.
        action.sa_flags = SA_RESTART;
        installed_[i] = ::sigaction(StopSignals[i], &action, nullptr) == 0;
    }
}

TStopSignals::~TStopSignals() {
    for (int i = 0; i < Count; ++i)
        if (installed_[i]) ::sigaction(StopSignals[i], &previous_[i], nullptr);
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

void RequestStop(int signal) {
    if (stopSignal == 0) stopSignal = signal;
}

void ClearStopRequest() { stopSignal = 0; }
