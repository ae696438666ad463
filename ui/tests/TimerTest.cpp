// Timers on the loop's clock: ticks, and which changes start the interval anew.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/Timer.h"
#include "ui/testing/UiTesting.h"

namespace {

using ui::testing::OffscreenSession;

// Runs TTimer on the offscreen session's clock. Each Case lists Steps, which are changes applied
// to the timer at set times, and the ticks expected within the first 700 ms. TicksAndRestarts
// advances the clock 10 ms at a time and applies every step due before advancing, so a change at
// 150 lands before the clock passes 150. A second test checks that a tick already due is dropped
// when its timer is stopped before that tick runs.
struct Step {
    u64 At;                    // ms after the timer was enabled
    std::function<void(TTimer&)> Change;
};

struct Case {
    const char* Name;
    std::vector<Step> Steps;
    std::vector<u64> Ticks;    // when OnTimer ran, within the first 700 ms
};

TEST(Timer, TicksAndRestarts) {
    auto enable = [](TTimer& t) { t.SetEnabled(true); };
    auto disable = [](TTimer& t) { t.SetEnabled(false); };
    // With a 200 ms interval, off and on at 150 restarts the count, giving 350 and 550 (750 is
    // past the end); a new 100 ms interval set at 150 gives 250 up to 650.
    const Case cases[] = {
        {"ticks every interval", {}, {200, 400, 600}},
        {"enabling a running timer changes nothing", {{150, enable}}, {200, 400, 600}},
        {"off and on starts the interval anew", {{150, disable}, {150, enable}}, {350, 550}},
        {"a new interval starts anew", {{150, [](TTimer& t) { t.SetInterval(100); }}}, {250, 350, 450, 550, 650}},
        {"the same interval changes nothing", {{150, [](TTimer& t) { t.SetInterval(200); }}}, {200, 400, 600}},
        {"off stays off", {{250, disable}}, {200}},
        {"an interval of 0 stops it", {{250, [](TTimer& t) { t.SetInterval(0); }}}, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OffscreenSession session;
        u64 start = session.Now();
        TTimer timer(nullptr);
        // Disabled before the interval is set, so counting starts at the enable below, which is
        // time 0.
        timer.SetEnabled(false);
        timer.SetInterval(200);
        std::vector<u64> ticks;
        timer.OnTimer = [&](TObject*) { ticks.push_back(session.Now() - start); };
        timer.SetEnabled(true);
        size_t next = 0;
        for (u64 t = 0; t < 700; t += 10) {
            while (next < c.Steps.size() && c.Steps[next].At == t) c.Steps[next++].Change(timer);
            session.Advance(10);
        }
        EXPECT_EQ(ticks, c.Ticks);
    }
}

TEST(Timer, ATickThatIsDueButStoppedBeforeItRunsDoesNotRun) {
    OffscreenSession session;
    // Both ticks are queued together; the first one's handler stops the second timer.
    TTimer first(nullptr);
    first.SetInterval(100);
    TTimer second(nullptr);
    second.SetInterval(100);
    int ticks = 0;
    second.OnTimer = [&](TObject*) { ++ticks; };
    first.OnTimer = [&](TObject*) { second.SetEnabled(false); };
    session.Advance(100);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
