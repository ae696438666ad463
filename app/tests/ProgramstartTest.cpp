#include "app/Programstart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/Usermsg.h"
#include "common/Debugconsole.h"
#include "os/Clock.h"
#include "os/Console.h"
#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "ui/ApplicationEvents.h"
#include "ui/testing/UiTesting.h"

namespace {

TEST(StartOptions, AreWholeArgumentsInAnyCase) {
    const struct {
        std::vector<std::string> args;
        bool uninstall;
        bool debug;
    } cases[] = {
        {{"/opt/Velarin/bin/Velarin"}, false, false},
        {{"Velarin", "/DEBUG"}, false, true},
        {{"Velarin", "/debug"}, false, true},
        {{"Velarin", "/Uninstall", "/dEbUg"}, true, true},
        {{"Velarin", "/UNINSTALL"}, true, false},
        // Never part of an argument or of the program's own path.
        {{"/home/DEBUG/UNINSTALL/Velarin"}, false, false},
        {{"/opt/x/DEBUG"}, false, false},
        {{"Velarin", "/DEBUGGER"}, false, false},
        {{"Velarin", "x/DEBUG"}, false, false},
        {{"Velarin", "/UNINSTALL "}, false, false},
        {{"Velarin", "-debug", "DEBUG"}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        const TStartOptions options = ReadStartOptions(c.args);
        EXPECT_EQ(options.Uninstall, c.uninstall);
        EXPECT_EQ(options.Debug, c.debug);
    }
}

// One program installed in a private sysroot, its application object off
// screen; messages that reach the application are noted.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TDebugConsole::ResetForTesting();
        os::SetModuleFileNameForTesting(program);
        events = new TApplicationEvents(Application);
        events->OnMessage = [this](TMsg& msg, bool&) { seen.push_back(msg.message); };
    }
    void TearDown() override {
        os::ResetClockForTesting();
        os::ResetModuleFileNameForTesting();
        TDebugConsole::ResetForTesting();
    }
    bool Start(std::vector<std::string> options, std::unique_ptr<os::SingleInstance>& instance) {
        options.insert(options.begin(), program);
        return CheckSingleInstance(options, instance);
    }
    // A start that runs, listening as the program does once its application
    // is initialised.
    void Run(std::unique_ptr<os::SingleInstance>& instance) {
        ASSERT_TRUE(Start({}, instance));
        ASSERT_TRUE(ListenForLaterStarts(instance.get()));
    }
    // Lets the listener's posts arrive and returns what the application saw.
    std::vector<u32> Seen(size_t count) {
        for (int i = 0; i < 200 && seen.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Application->ProcessMessages();
        }
        return seen;
    }

    os::testing::ScopedSysroot sysroot;
    std::string program = sysroot.Path() + "/bin/Velarin";
    ui::testing::OffscreenSession session;
    os::ConsoleCapture capture;
    TApplicationEvents* events = nullptr;
    std::vector<u32> seen;
};

TEST_F(SingleInstanceTest, TheFirstStartRunsAndDecidesTheConsole) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "/DEBUG" : "plain");
        TDebugConsole::ResetForTesting();
        std::unique_ptr<os::SingleInstance> instance;
        EXPECT_TRUE(Start(debug ? std::vector<std::string>{"/Debug"} : std::vector<std::string>{}, instance));
        EXPECT_TRUE(instance);
        EXPECT_TRUE(os::InstanceRunning("Velarin"));
        // The start made the first request: a later one changes nothing.
        EXPECT_EQ(TDebugConsole::Instance(!debug)->IsEnabled(), debug);
    }
}

TEST_F(SingleInstanceTest, ALaterPlainStartIsRefusedAndTheRunningOneTold) {
    std::unique_ptr<os::SingleInstance> running, second;
    Run(running);
    EXPECT_FALSE(Start({"/DEBUG"}, second));
    EXPECT_FALSE(second);
    EXPECT_EQ(Seen(1), std::vector<u32>{UM_SECOND_INSTANCE});
    EXPECT_FALSE(TDebugConsole::Instance(false)->IsEnabled()) << "the refused start opened no console";

    EXPECT_EQ(capture.Text(), "") << "nothing to say";

    // Another program file is another program.
    os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/Velarin2");
    std::unique_ptr<os::SingleInstance> other;
    EXPECT_TRUE(Start({}, other));
}

// The running start listens only once its application is initialised; a
// later start meanwhile keeps trying for a while.
TEST_F(SingleInstanceTest, ALaterStartWaitsForTheRunningOneToListen) {
    std::unique_ptr<os::SingleInstance> running, second;
    ASSERT_TRUE(Start({}, running));
    int sleeps = 0;
    os::SetSleepForTesting([&](u32) {
        if (++sleeps == 3) {
            EXPECT_TRUE(ListenForLaterStarts(running.get()));
        }
    });
    EXPECT_FALSE(Start({}, second));
    EXPECT_EQ(sleeps, 3) << "not heard before it listened";
    EXPECT_EQ(Seen(1), std::vector<u32>{UM_SECOND_INSTANCE});
    EXPECT_EQ(capture.Text(), "");
}

// An instance that cannot listen says so on its debug console, and a later
// start, plain or "/UNINSTALL", says that it could not reach it. (A program
// name of a hundred characters leaves no room in a local socket's address.)
TEST_F(SingleInstanceTest, AnInstanceThatCannotListenIsNeverSilent) {
    const std::string name(100, 'V');
    os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/" + name);
    std::unique_ptr<os::SingleInstance> running;
    ASSERT_TRUE(Start({"/DEBUG"}, running));
    EXPECT_FALSE(ListenForLaterStarts(running.get()));
    EXPECT_NE(capture.Text().find("Single instance ... [no messages from later starts: "), std::string::npos)
        << capture.Text();
    for (const char* option : {"/DEBUG", "/UNINSTALL"}) {
        SCOPED_TRACE(option);
        capture.Clear();
        u32 slept = 0;
        os::SetSleepForTesting([&](u32 ms) { slept += ms; });
        std::unique_ptr<os::SingleInstance> later;
        EXPECT_FALSE(Start({option}, later));
        EXPECT_EQ(slept, kListenWaitMs) << "it waited for the running one to listen";
        EXPECT_EQ(capture.Text().rfind(name + " is running but takes no messages from later starts: ", 0), 0u)
            << capture.Text();
        EXPECT_TRUE(os::InstanceRunning(name));
    }
}

// A start that cannot take its instance lock runs all the same, as the
// only instance it can tell of, and says why on standard error (its debug
// console may be closed).
TEST_F(SingleInstanceTest, AStartWithoutItsLockSaysWhyOnStandardError) {
    namespace fs = std::filesystem;
    const std::string lock = sysroot.Path() + "/objects/Velarin.instance";
    const std::string longName(250, 'V');
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string name;
        std::string why;
    } cases[] = {
        {"a folder at the lock", [&] { fs::create_directories(lock); }, "Velarin",
         "Access was refused. " + lock + " is a folder, and only a regular file serves as a lock file."},
        {"a link at the lock",
         [&] {
             fs::remove(lock);
             fs::create_symlink(sysroot.Path() + "/elsewhere", lock);
         },
         "Velarin",
         "Access was refused. " + lock + " is a symbolic link, and nothing below the sysroot is opened through a link."},
        {"a program name too long for the lock's file", [&] { os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/" + longName); },
         longName, "The file name is too long. The object's file name would have 259 characters, more than 240."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        capture.Clear();
        TDebugConsole::ResetForTesting();
        std::unique_ptr<os::SingleInstance> instance;
        EXPECT_TRUE(Start({}, instance));
        EXPECT_FALSE(instance);
        EXPECT_EQ(capture.Text(),
                  c.name + " runs without its single-instance lock, so another start may run beside it: " + c.why + "\n");
    }
}

TEST_F(SingleInstanceTest, UninstallAsksTheRunningOneToCloseAndWaitsForItsEnd) {
    std::unique_ptr<os::SingleInstance> running, second;
    Run(running);
    TDebugConsole::ResetForTesting();
    // The running instance takes the messages and ends while the start
    // waits for it.
    int waits = 0;
    os::SetSleepForTesting([&](u32) {
        if (++waits < 3) return;
        Seen(2);
        running.reset();
    });
    EXPECT_FALSE(Start({"/UNINSTALL", "/DEBUG"}, second));
    EXPECT_FALSE(second);
    EXPECT_EQ(waits, 3) << "the wait ended with the instance";
    EXPECT_EQ(Seen(2), (std::vector<u32>{UM_UNINSTALL, UM_APP_CLOSE}));
    EXPECT_EQ(capture.Text(), "") << "nothing to say";
    EXPECT_TRUE(TDebugConsole::Instance(true)->IsEnabled()) << "it made no request of the console";
}

TEST_F(SingleInstanceTest, UninstallWithNothingRunningEndsAtOnceAndTakesNothing) {
    int waits = 0;
    os::SetSleepForTesting([&](u32) { ++waits; });
    std::unique_ptr<os::SingleInstance> instance;
    EXPECT_FALSE(Start({"/uninstall"}, instance));
    EXPECT_FALSE(instance);
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(os::InstanceRunning("Velarin"));
    EXPECT_TRUE(TDebugConsole::Instance(true)->IsEnabled()) << "it made no request of the console";
}

// It then says so: the start that gives up is not silent.
TEST_F(SingleInstanceTest, AnInstanceThatDoesNotEndIsWaitedForAtMostSevenSeconds) {
    std::unique_ptr<os::SingleInstance> running, second;
    Run(running);
    u32 slept = 0;
    os::SetSleepForTesting([&](u32 ms) { slept += ms; });
    EXPECT_FALSE(Start({"/UNINSTALL"}, second));
    EXPECT_EQ(slept, kUninstallWaitMs);
    EXPECT_TRUE(os::InstanceRunning("Velarin"));
    EXPECT_EQ(capture.Text(), "Velarin was asked to close and still runs after 7 seconds; this start gives up waiting\n");
}

}  // namespace
