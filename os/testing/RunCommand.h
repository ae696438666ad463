#pragma once
// Test helper: runs a command line through the shell and captures what it
// prints. The command line is fixed text built by the test.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace os::testing {

enum class Output {
    Stdout,            // standard error goes where the test's own goes
    StdoutAndStderr,   // standard error is captured with standard output
};

struct CommandRun {
    int status;       // exit status, or -1 when the command did not exit normally
    std::string out;  // what it printed
};

inline CommandRun RunCommand(const std::string& commandLine, Output output = Output::Stdout) {
    CommandRun run{-1, {}};
    std::string line = output == Output::StdoutAndStderr ? commandLine + " 2>&1" : commandLine;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace os::testing
