#pragma once
// A stop asked of Tolvane by a signal while it drives the ICP pins: SIGTERM,
// SIGINT, SIGHUP, or SIGPIPE (the reader of its console output is gone).
//
// While a TStopSignals lives, each of these signals that the process was not
// started with ignored only records the request, the one thing a handler
// can do safely. The job's loops look at StopRequested() and end the job
// through its failure path, which leaves ICP mode and gives the pins back.
#include <csignal>
#include <initializer_list>

class TStopSignals {
public:
    static constexpr int Count = 4;  // the signals above

    // All four, or those of them listed.
    TStopSignals();
    explicit TStopSignals(std::initializer_list<int> signals);
    // The dispositions as they were before.
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction previous_[Count] {};
    bool installed_[Count] = {};
};

bool StopRequested();
// The signal that asked for the stop (0: none), and its name as the console
// shows it ("SIGTERM").
int StopSignal();
const char* StopSignalName(int signal);
// Records a stop as the signal's handler does (the first one stays): for a
// reader of the output gone while SIGPIPE was started ignored.
void RequestStop(int signal);
// Forgets a request (a new run).
void ClearStopRequest();
