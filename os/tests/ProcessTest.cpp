/*
 * Tests starting programs as separate processes and reading how they end: exit codes, the ending
 * signal, waits with timeouts, the child's session, working folder and descriptors, arguments
 * passed without a shell, and the errors reported when a start fails. Each fixture runs in a fresh
 * ScopedSysroot folder, and every started process is waited on before its handle is closed.
 * ShellOpen's refusal of targets it cannot pass on as they are is checked too.
 */
#include "os/Process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Semaphore.h"
#include "os/testing/ScopedSysroot.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProcessTest : public ::testing::Test {
protected:
    // Runs `script` with /bin/sh in the test folder; its exit code.
    u32 RunShell(const std::string& script, std::vector<std::string> extra = {}) {
        // The fourth element "sh" becomes $0 for the script, so the extra arguments appended after
        // it arrive as $1, $2 and so on, which "$@" then lists.
        std::vector<std::string> args = {"/bin/sh", "-c", script, "sh"};
        args.insert(args.end(), extra.begin(), extra.end());
        os::ProcessInformation info;
        EXPECT_TRUE(os::CreateProcess(args, folder.Path(), info)) << os::GetLastError();
        EXPECT_EQ(os::WaitForSingleObject(info.Process, 10000), os::WAIT_OBJECT_0);
        u32 code = 0;
        EXPECT_TRUE(os::GetExitCodeProcess(info.Process, &code));
        os::CloseHandle(info.Process);
        return code;
    }
    std::string PathOf(const std::string& name) const { return folder.Path() + "/" + name; }

    os::testing::ScopedSysroot folder;
};

TEST_F(ProcessTest, ExitCodesAreReadOnceItEnds) {
    EXPECT_EQ(RunShell("exit 0"), 0u);
    EXPECT_EQ(RunShell("exit 1"), 1u);
    EXPECT_EQ(RunShell("exit 200"), 200u);
    // A shell killed by signal 9 reports 128 + 9 = 137, the same number that the script "exit 137"
    // gives.
    EXPECT_EQ(RunShell("kill -9 $$"), 128u + 9u);
}

// An exit code of 137 and the end by signal 9 give the same exit code; the
// signal tells them apart.
TEST_F(ProcessTest, AnEndBySignalIsToldFromAnExitCode) {
    const struct {
        const char* script;
        u32 signal;
    } cases[] = {{"exit 0", 0}, {"exit 137", 0}, {"kill -9 $$", 9}, {"kill -15 $$", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        os::ProcessInformation info;
        ASSERT_TRUE(os::CreateProcess({"/bin/sh", "-c", c.script}, folder.Path(), info));
        // Preset to 99 so the first check fails if the call leaves it unwritten.
        u32 signal = 99;
        EXPECT_TRUE(os::GetProcessEndSignal(info.Process, &signal));
        // Before the wait the process may still be running, so 0 or its final signal are both
        // accepted.
        EXPECT_TRUE(signal == 0 || signal == c.signal) << "nothing but the signal that ends it";
        ASSERT_EQ(os::WaitForSingleObject(info.Process, 10000), os::WAIT_OBJECT_0);
        EXPECT_TRUE(os::GetProcessEndSignal(info.Process, &signal));
        EXPECT_EQ(signal, c.signal);
        os::CloseHandle(info.Process);
    }
    u32 signal = 0;
    EXPECT_FALSE(os::GetProcessEndSignal(os::InvalidHandle, &signal));
}

TEST_F(ProcessTest, ARunningProcessTimesOutAndIsStillActive) {
    // It runs until the test lets it go.
    os::ProcessInformation info;
    ASSERT_TRUE(os::CreateProcess({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done; exit 4"}, folder.Path(),
                                  info));
    EXPECT_GT(info.ProcessId, 0u);
    const auto start = std::chrono::steady_clock::now();
    // The script loops until a file named go appears, so a 200 ms wait must time out, and the
    // clock must show that it waited about that long (at least 190 ms).
    EXPECT_EQ(os::WaitForSingleObject(info.Process, 200), os::WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    u32 code = 0;
    EXPECT_TRUE(os::GetExitCodeProcess(info.Process, &code));
    EXPECT_EQ(code, os::STILL_ACTIVE);

    std::ofstream(PathOf("go")) << "";
    EXPECT_EQ(os::WaitForSingleObject(info.Process, 10000), os::WAIT_OBJECT_0);
    EXPECT_TRUE(os::GetExitCodeProcess(info.Process, &code));
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(os::WaitForSingleObject(info.Process, 0), os::WAIT_OBJECT_0) << "an ended process stays signalled";
    os::CloseHandle(info.Process);
}

// Without a console of its own the process would share ours: Ctrl+C or a
// hang-up of the terminal that started us would stop it as well (the
// flasher midway through a flash).
TEST_F(ProcessTest, TheProcessRunsApartFromOurTerminalAndItsSignals) {
    os::ProcessInformation info;
    ASSERT_TRUE(os::CreateProcess({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done; exit 4"}, folder.Path(),
                                  info));
    const pid_t pid = static_cast<pid_t>(info.ProcessId);
    EXPECT_EQ(::getsid(pid), pid) << "a session of its own, without a controlling terminal";
    EXPECT_NE(::getpgid(pid), ::getpgrp()) << "not in our process group";
    std::ofstream(PathOf("go")) << "";
    EXPECT_EQ(os::WaitForSingleObject(info.Process, 10000), os::WAIT_OBJECT_0);
    os::CloseHandle(info.Process);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    // Spaces, a semicolon, command substitution, backquotes and an empty string: each must arrive
    // as one argument, unchanged, and no file named hacked may appear.
    const std::vector<std::string> tricky = {"/file=image.bin", "a b; touch hacked", "$(touch hacked)", "`x`", ""};
    EXPECT_EQ(RunShell("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt", tricky), 0u);
    EXPECT_EQ(ReadText(PathOf("args.txt")),
              "[/file=image.bin]\n[a b; touch hacked]\n[$(touch hacked)]\n[`x`]\n[]\n");
    EXPECT_FALSE(std::filesystem::exists(PathOf("hacked")));
    EXPECT_EQ(RunShell("pwd > where.txt"), 0u);
    // The child's working folder is the folder passed to CreateProcess, compared in its canonical
    // form.
    EXPECT_EQ(ReadText(PathOf("where.txt")), std::filesystem::canonical(folder.Path()).string() + "\n");
}

TEST_F(ProcessTest, NoDescriptorOfOursReachesTheChild) {
    // Opened without O_CLOEXEC, so only the process start itself can keep it from the child; the
    // script exits 1 if it sees this descriptor and 2 if its standard output is a terminal.
    const int inherited = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(inherited, 3);
    EXPECT_EQ(RunShell("[ -e /proc/self/fd/" + std::to_string(inherited) + " ] && exit 1; "
                       "[ -t 1 ] && exit 2; exit 0"),
              0u);
    ::close(inherited);
}

TEST_F(ProcessTest, WhatCannotStartSaysWhy) {
    std::ofstream(PathOf("plain.txt")) << "not a program";
    const struct {
        std::vector<std::string> args;
        u32 error;
    } cases[] = {
        {{}, os::ERROR_INVALID_PARAMETER},
        {{"sh", "-c", "exit 0"}, os::ERROR_INVALID_PARAMETER},  // relative: never searched for
        {{"/nowhere/Tolvane"}, os::ERROR_FILE_NOT_FOUND},
        {{PathOf("plain.txt")}, os::ERROR_ACCESS_DENIED},
    };
    // A text file that exists but is no program maps to ERROR_ACCESS_DENIED, while a path under a
    // missing folder maps to ERROR_FILE_NOT_FOUND.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        os::ProcessInformation info;
        EXPECT_FALSE(os::CreateProcess(c.args, "", info));
        EXPECT_EQ(os::GetLastError(), c.error);
        EXPECT_EQ(info.Process, os::InvalidHandle);
    }
    u32 code = 0;
    EXPECT_FALSE(os::GetExitCodeProcess(os::InvalidHandle, &code));
}

TEST(ShellOpen, RefusesWhatCouldBeReadAsAnOptionOrBreakTheLine) {
    // An empty target, targets starting with a dash that a launched program could take as options,
    // and URLs holding a newline or tab are all refused with ERROR_INVALID_PARAMETER.
    for (const char* target : {"", "-x", "--help", "http://a\nb", "http://a\tb"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(os::ShellOpen(target));
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
