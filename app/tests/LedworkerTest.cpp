// The LED worker against the simulated controller, on a clock of its own:
// the newest three of a backlog (and the newest of each channel and mode),
// commands that carry no mode, a stop with commands waiting, and the UI
// thread's register sequences beside the worker's, read back from the
// machine's trace.
#include "app/Ledworker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <sstream>
#include <vector>

#include "lighting/tests/LedControlFixture.h"

namespace {

using namespace std::chrono_literals;

// A property write of Static on a channel, its colour naming the command.
TLedControlMethod StaticCommand(u8 channel, u8 red, u8 blue = 0) {
    return TLedControlMethod{_KVR_LED_PROPERTY{LED_MODE_STATIC, channel, red, 0, blue, 0, 0}, 0, LCM_WRITE_PROPERTY};
}

// The same in Breathing.
TLedControlMethod BreathingCommand(u8 channel, u8 red) {
    TLedControlMethod command = StaticCommand(channel, red);
    command.Property.Mode = LED_MODE_BREATHING;
    return command;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class LedWorkerTest : public lightingtest::LedControlFixture {
protected:
    void SetUp() override {
        LedControlFixture::SetUp();
        MakeLedBoard();
        SetLighting();
        control = std::make_unique<TKvrLedControl>();
        ASSERT_TRUE(control->IsSupported());
        machine->ClearTrace();
        std::lock_guard<std::mutex> hold(LedCommandQueueLock);
        LedCommandQueue.clear();
    }
    void TearDown() override {
        worker.reset();
        control.reset();
        LedControlFixture::TearDown();
    }
    // A worker that carries commands out on the control; its pauses are
    // noted (and `pause` runs for each), but no time passes.
    TLedWorker& Worker(std::function<void(std::chrono::milliseconds)> pause = nullptr) {
        worker = std::make_unique<TLedWorker>(
            [this](const TLedControlMethod& c) {
                TLedControlMethod copy = c;
                return control->Apply(&copy);
            },
            [this, pause](std::chrono::milliseconds ms) {
                {
                    std::lock_guard<std::mutex> hold(pausesLock);
                    pauses.push_back(static_cast<int>(ms.count()));
                }
                if (pause) pause(ms);
            });
        return *worker;
    }
    // The red byte of every property write of a mode (Static by default), in order.
    std::vector<int> StaticWrites(const char* reg = "W11[") const {
        std::vector<int> reds;
        for (const std::string& w : Words(Transfers()))
            if (w.rfind(reg, 0) == 0) reds.push_back(std::stoi(w.substr(4, 2), nullptr, 16));
        return reds;
    }

    std::unique_ptr<TKvrLedControl> control;
    std::unique_ptr<TLedWorker> worker;
    std::mutex pausesLock;
    std::vector<int> pauses;
};

TEST_F(LedWorkerTest, FiveWaitingGiveTheNewestThreeInOrderEachPaced) {
    for (u8 i = 1; i <= 5; ++i) AppendLedCommand(StaticCommand(0, i));
    TLedWorker& w = Worker();
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(StaticWrites(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(pauses, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(QueuedLedCommands(), 0u);
    // Each on channel 0, then channel 1, the current one, selected again.
    EXPECT_EQ(Transfers(), "W31[00] W11[03,00,00] W31[00] W30[11] W31[00] R30 R11 W31[01] "
                           "W31[00] W11[04,00,00] W31[00] W30[11] W31[00] R30 R11 W31[01] "
                           "W31[00] W11[05,00,00] W31[00] W30[11] W31[00] R30 R11 W31[01]");

    machine->ClearTrace();
    ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(pauses.back(), 1) << "an empty queue costs the idle pause";
    EXPECT_EQ(Transfers(), "");
}

// A drag on channel 2 right after a change on channel 0, and drags on
// channel 0 in another mode: the last command of each channel and mode
// carries its newest values (each mode keeps its own on the controller) and
// is never trimmed away.
TEST_F(LedWorkerTest, TrimmingKeepsTheNewestCommandOfEachChannelAndMode) {
    for (const TLedControlMethod& c : {StaticCommand(0, 1), StaticCommand(0, 2), StaticCommand(2, 5), StaticCommand(2, 6),
                                       StaticCommand(2, 7), StaticCommand(2, 8)})
        AppendLedCommand(c);
    TLedWorker& w = Worker();
    while (QueuedLedCommands() > 0) ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(StaticWrites(), (std::vector<int>{2, 6, 7, 8}));
    sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.property[0][0][0], 2);
    EXPECT_EQ(s.property[2][0][0], 8);

    machine->ClearTrace();
    for (const TLedControlMethod& c : {StaticCommand(0, 0x11), StaticCommand(0, 0x12), BreathingCommand(0, 0x21),
                                       BreathingCommand(0, 0x22), BreathingCommand(0, 0x23)})
        AppendLedCommand(c);
    while (QueuedLedCommands() > 0) ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(StaticWrites(), (std::vector<int>{0x12}));
    EXPECT_EQ(StaticWrites("W12["), (std::vector<int>{0x21, 0x22, 0x23}));
    s = ControllerState();
    EXPECT_EQ(s.property[0][LED_MODE_STATIC - LED_MODE_STATIC][0], 0x12) << "Static keeps the colour set in Static";
    EXPECT_EQ(s.property[0][LED_MODE_BREATHING - LED_MODE_STATIC][0], 0x23);
}

// What still waits for the worker: the front command counts until it has
// been carried out. The newest waiting record is looked up by channel and
// mode.
TEST_F(LedWorkerTest, AWaitingCommandIsOneNotCarriedOutYet) {
    EXPECT_TRUE(WaitingLedCommands().empty());
    AppendLedCommand(StaticCommand(0, 1));
    AppendLedCommand(StaticCommand(2, 5));
    std::vector<std::string> seen;
    const auto note = [&](const char* when) {
        const std::vector<TLedControlMethod> waiting = WaitingLedCommands();
        const _KVR_LED_PROPERTY* newest = NewestWaitingRecord(waiting, 0, LED_MODE_STATIC);
        seen.push_back(std::string(when) + ": " + (newest ? std::to_string(newest->Red) : "-"));
    };
    worker = std::make_unique<TLedWorker>(
        [&](const TLedControlMethod&) {
            note("carrying out");
            return true;
        },
        [&](std::chrono::milliseconds ms) {
            if (ms == TLedWorker::kCommandPause) note("in its pause");
        });
    note("queued");
    ASSERT_TRUE(worker->RunPass());
    note("removed");
    EXPECT_EQ(seen, (std::vector<std::string>{"queued: 1", "carrying out: 1", "in its pause: -", "removed: -"}));

    for (const TLedControlMethod& c : {StaticCommand(0, 3), BreathingCommand(0, 4), StaticCommand(0, 6), BreathingCommand(0, 7)})
        AppendLedCommand(c);
    const std::vector<TLedControlMethod> waiting = WaitingLedCommands();
    ASSERT_EQ(waiting.size(), 5u) << "channel 2's, then channel 0's four";
    ASSERT_NE(NewestWaitingRecord(waiting, 0, LED_MODE_STATIC), nullptr);
    EXPECT_EQ(NewestWaitingRecord(waiting, 0, LED_MODE_STATIC)->Red, 6);
    ASSERT_NE(NewestWaitingRecord(waiting, 0, LED_MODE_BREATHING), nullptr);
    EXPECT_EQ(NewestWaitingRecord(waiting, 0, LED_MODE_BREATHING)->Red, 7);
    EXPECT_EQ(NewestWaitingRecord(waiting, 0, LED_MODE_STROBE), nullptr);
}

TEST_F(LedWorkerTest, ACommandWithoutAModeIsPacedAndRemovedButNotSent) {
    TLedControlMethod blank = StaticCommand(0, 9);
    blank.Property.Mode = 0;
    AppendLedCommand(blank);
    AppendLedCommand(StaticCommand(0, 7));
    TLedWorker& w = Worker();
    ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(Transfers(), "");
    EXPECT_EQ(pauses, (std::vector<int>{100}));
    EXPECT_EQ(QueuedLedCommands(), 1u);
    ASSERT_TRUE(w.RunPass());
    EXPECT_EQ(StaticWrites(), (std::vector<int>{7}));
}

TEST_F(LedWorkerTest, ACommandMadeBeforeAChannelChangeStaysOnItsChannel) {
    AppendLedCommand(StaticCommand(0, 0x5A));
    control->SelectChannel(control->GetChannelProperty(2));  // the UI moves on
    Worker().RunPass();
    const sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.property[0][0][0], 0x5A);
    EXPECT_EQ(s.mode[2], LED_MODE_OFF) << "channel 2 keeps its own setting";
    EXPECT_EQ(s.property[2][0][0], 0xFF);
}

TEST_F(LedWorkerTest, AStopWithCommandsWaitingEndsAfterThePassAndDiscardsTheRest) {
    std::mutex m;
    std::condition_variable cv;
    bool inPause = false, released = false;
    for (u8 i = 1; i <= 3; ++i) AppendLedCommand(StaticCommand(0, i));
    TLedWorker& w = Worker([&](std::chrono::milliseconds ms) {
        if (ms != TLedWorker::kCommandPause) return;
        std::unique_lock<std::mutex> lock(m);
        inPause = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });
    ASSERT_TRUE(w.Start());
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return inPause; }));
        w.RequestStop();
        released = true;
        cv.notify_all();
    }
    w.Stop();
    EXPECT_EQ(StaticWrites(), (std::vector<int>{1}));
    EXPECT_EQ(QueuedLedCommands(), 0u) << "the rest is discarded";
    EXPECT_FALSE(w.RunPass()) << "a stopped worker runs nothing more";
}

TEST_F(LedWorkerTest, StopSendingLastCarriesOutTheNewestOfEachChannelAndModeInOrder) {
    for (const TLedControlMethod& c : {StaticCommand(0, 1), BreathingCommand(0, 0x21), StaticCommand(2, 5),
                                       StaticCommand(0, 2), StaticCommand(0, 3)})
        AppendLedCommand(c);
    TLedControlMethod none = StaticCommand(3, 9);
    none.Property.Mode = 0;  // made from a controller that did not answer
    AppendLedCommand(none);
    TLedWorker& w = Worker();
    w.StopSendingLast();
    EXPECT_EQ(StaticWrites(), (std::vector<int>{5, 3}));
    EXPECT_EQ(StaticWrites("W12["), (std::vector<int>{0x21}));
    EXPECT_TRUE(pauses.empty());
    const sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.property[0][0][0], 3);
    EXPECT_EQ(s.property[0][LED_MODE_BREATHING - LED_MODE_STATIC][0], 0x21);
    EXPECT_EQ(s.property[2][0][0], 5);
    EXPECT_NE(s.property[3][0][0], 9);
    EXPECT_EQ(QueuedLedCommands(), 0u);
    EXPECT_FALSE(w.RunPass());
}

// The register sequences of the two threads, each whole: a property
// command (7 transfers) or a mode change (5), each on one channel, and
// then the current channel selected again.
TEST_F(LedWorkerTest, UiModeChangesNeverInterleaveWithTheWorkersSequences) {
    constexpr int kRounds = 12;  // all their transfers stay within the machine's trace
    TLedWorker& w = Worker([](std::chrono::milliseconds) { std::this_thread::yield(); });
    ASSERT_TRUE(w.Start());
    for (int i = 0; i < kRounds; ++i) {
        AppendLedCommand(StaticCommand(i % 2 ? 2 : 0, static_cast<u8>(i), 0xA0));
        _KVR_LED_PROPERTY* record = control->GetChannelProperty(i % 2 ? 3 : 1);
        {
            std::lock_guard<std::recursive_mutex> hold(control->LedControlLock);
            record->Mode = i % 4 < 2 ? LED_MODE_CYCLING : LED_MODE_WAVE;
        }
        control->SetMode(record);
    }
    for (auto end = std::chrono::steady_clock::now() + 20s; QueuedLedCommands() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(1ms);
    w.Stop();

    // Each sequence whole: "W31[c] W11[...] W31[c] W30[m] W31[c] R30 R11" for a
    // worker command, "W31[c] W30[m] W31[c] R30 R1x" for a mode change.
    const std::vector<std::string> t = Words(Transfers());
    size_t at = 0;
    int commands = 0, modeChanges = 0;
    while (at < t.size()) {
        SCOPED_TRACE(testing::Message() << "at transfer " << at << " of " << Transfers());
        const bool command = at + 1 < t.size() && t[at + 1].rfind("W11[", 0) == 0;
        const std::vector<std::string> pattern =
            command ? std::vector<std::string>{"W31", "W11", "W31", "W30", "W31", "R30", "R11"}
                    : std::vector<std::string>{"W31", "W30", "W31", "R30", "R1"};
        ASSERT_LE(at + pattern.size(), t.size());
        for (size_t i = 0; i < pattern.size(); ++i) {
            ASSERT_EQ(t[at + i].substr(0, pattern[i].size()), pattern[i]);
            if (pattern[i] == "W31") {
                ASSERT_EQ(t[at + i], t[at]) << "one channel throughout";
            }
        }
        const bool workerChannel = t[at] == "W31[00]" || t[at] == "W31[02]";
        EXPECT_EQ(workerChannel, command) << t[at];
        (command ? commands : modeChanges)++;
        // Then channel 1, the current one, is selected again.
        const bool another = t[at] != "W31[01]";
        at += pattern.size();
        if (another) {
            ASSERT_LT(at, t.size());
            ASSERT_EQ(t[at++], "W31[01]");
        }
    }
    EXPECT_EQ(modeChanges, kRounds);
    EXPECT_GE(commands, 1);
    const sim::LedControllerState s = ControllerState();
    for (u8 c : {1, 3}) EXPECT_NE(s.property[c][0][2], 0xA0) << "no worker colour on channel " << int(c);
}

}  // namespace
