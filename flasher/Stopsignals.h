#pragma once
// A stop asked of Tolvane by a signal: SIGTERM, SIGINT, SIGHUP, or SIGPIPE
// (the reader of its console output is gone).
//
// While a TStopSignals lives, each of these signals that the process was not
// started with ignored only records the request, the one thing a handler
// can do safely. The run looks at StopRequested() between its steps and in
// the job's loops, and ends through its failure path, which leaves ICP mode,
// gives the pins back and releases everything.
#include <csignal>

class TStopSignals {
public:
    static constexpr int Count = 4;  // the signals above

    TStopSignals();
    // The dispositions as they were before.
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction previous_[Count] {};
    bool installed_[Count] = {};
};

// The four signals only record a stop from here to the process's exit: the
// program's start, so that none of them ends it by its default action, not
// even while it exits. Those started ignored stay ignored.
void RecordStopsUntilExit();

bool StopRequested();
// The signal that asked for the stop (0: none), and its name as the console
// shows it ("SIGTERM").
int StopSignal();
const char* StopSignalName(int signal);
// Records a stop as the signal's handler does (the first one stays): for a
// reader of the output gone while SIGPIPE was started ignored.
void RequestStop(int signal);
// Forgets a request (a new run in the same process).
void ClearStopRequest();
