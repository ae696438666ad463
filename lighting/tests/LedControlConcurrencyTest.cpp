// The lighting worker and the UI thread on one LED control object, as the
// lighting panel uses it: the worker carries out queued property commands
// for channels 0 and 2 while the UI thread selects channels 1 and 3 and
// changes their modes, editing the records under LedControlLock. No
// property or mode may land on another channel, and the table ends as the
// controller holds it. ThreadSanitizer runs these tests in a build of their
// own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "lighting/Kvrledcontrol.h"
#include "lighting/tests/LedControlFixture.h"

namespace lightingtest {
namespace {

constexpr int kRounds = 48;
constexpr u8 kWorkerBlue = 0xA0;

class LedControlConcurrencyTest : public LedControlFixture {};

TEST_F(LedControlConcurrencyTest, WorkerCommandsAndUiChangesNeverMixChannels) {
    MakeLedBoard();
    SetLighting();
    TKvrLedControl control;
    ASSERT_TRUE(control.IsSupported());

    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            const u8 channel = (i % 2) ? 2 : 0;
            TLedControlMethod command{};
            {
                std::lock_guard<std::recursive_mutex> hold(control.LedControlLock);
                command.Property = *control.GetChannelProperty(channel);
            }
            command.Property.Mode = LED_MODE_STATIC;
            command.Property.Red = channel;
            command.Property.Green = static_cast<u8>(i);
            command.Property.Blue = kWorkerBlue;
            command.Method = LCM_WRITE_PROPERTY;
            control.Apply(&command);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        _KVR_LED_PROPERTY* record = control.GetChannelProperty((i % 2) ? 3 : 1);
        control.SelectChannel(record);
        {
            std::lock_guard<std::recursive_mutex> hold(control.LedControlLock);
            record->Mode = (i % 4 < 2) ? LED_MODE_CYCLING : LED_MODE_WAVE;
        }
        control.SetMode(record);
    }
    worker.join();

    const sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.channel, control.CurrentChannel) << "the controller ends on the channel the UI selected last";
    EXPECT_EQ(control.CurrentChannel, 3);
    const u8 white[3] = {0xFF, 0xFF, 0xFF};
    for (u8 c = 0; c < nv51::ChannelCount; ++c) {
        SCOPED_TRACE(int(c));
        const u8* block = s.property[c][LED_MODE_STATIC - LED_MODE_STATIC];
        if (c == 0 || c == 2) {
            EXPECT_EQ(s.mode[c], LED_MODE_STATIC);
            EXPECT_EQ(block[0], c);
            EXPECT_EQ(block[2], kWorkerBlue);
            EXPECT_EQ(block[1], c == 0 ? kRounds - 2 : kRounds - 1);
        } else {
            EXPECT_EQ(std::memcmp(block, white, 3), 0);  // no worker property landed here
            EXPECT_EQ(s.mode[c], LED_MODE_WAVE);
        }
        std::lock_guard<std::recursive_mutex> hold(control.LedControlLock);
        EXPECT_EQ(control.Channels[c].Mode, s.mode[c]);
        EXPECT_EQ(control.Channels[c].Index, c);
    }
}

TEST_F(LedControlConcurrencyTest, ACommandWaitsWhileTheUiHoldsTheLock) {
    MakeLedBoard();
    SetLighting();
    TKvrLedControl control;
    machine->ClearTrace();
    std::atomic<bool> done{false};
    std::thread worker;
    {
        std::lock_guard<std::recursive_mutex> hold(control.LedControlLock);
        control.Channels[0].Red = 0x11;  // the UI edits a record in place
        worker = std::thread([&] {
            TLedControlMethod command{_KVR_LED_PROPERTY{LED_MODE_STATIC, 0, 1, 2, 3, 0, 0}, 0, LCM_WRITE_PROPERTY};
            control.Apply(&command);
            done = true;
        });
        // However long the UI keeps the lock, the command touches nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done);
        EXPECT_EQ(Transfers(), "");
    }
    worker.join();
    // Channel 1 was selected: the controller ends on it again.
    EXPECT_EQ(Transfers(), "W31[00] W11[01,02,03] W31[00] W30[11] W31[00] R30 R11 W31[01]");
    std::lock_guard<std::recursive_mutex> hold(control.LedControlLock);
    EXPECT_EQ(control.Channels[0].Red, 1);
}

}  // namespace
}  // namespace lightingtest
