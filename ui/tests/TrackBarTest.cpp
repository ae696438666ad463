// The smooth track bar: Position kept in range, OnChange on every actual
// change, mouse and keys.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/Layout.h"
#include "ui/SmoothTrackBar.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Each test gets a fresh 300 by 300 form holding one bar. Log collects "change N" with the
// position read inside OnChange, and "down B" or "up B" with the mouse button's number. Members
// are built in declaration order, so session exists before the constructor body creates the form,
// and the destructor body deletes the form before session is destroyed.
class TrackBarTest : public ::testing::Test {
protected:
    TrackBarTest() {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 300);
        bar = new TSmoothTrackBar(form);
        bar->SetParent(form);
        bar->SetBounds(10, 10, 220, 56);
        bar->OnChange = [this](TObject*) { Log.push_back("change " + std::to_string(bar->Position())); };
        bar->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            Log.push_back("down " + std::to_string(b));
        };
        bar->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
            Log.push_back("up " + std::to_string(b));
        };
    }
    ~TrackBarTest() override { delete form; }

    OffscreenSession session;
    TForm* form;
    TSmoothTrackBar* bar;
    std::vector<std::string> Log;
};

// The steps build on each other, so their order matters. Each step clears Log, runs its action,
// then checks Min, Max, Position and whether exactly one change was reported.
TEST_F(TrackBarTest, PositionStaysInRangeAndEveryChangeIsReported) {
    struct Step {
        const char* What;
        std::function<void(TSmoothTrackBar&)> Do;
        int Min, Max, Position;
        bool Changed;
    };
    // With range 1..100 and Position 1, SetMin(150) drags Max and Position up to 150. SetMax(20)
    // then pulls Min and Position down to 20. Each of these counts as one report, even though more
    // than one value moved.
    const Step steps[] = {
        {"range 1..255", [](TSmoothTrackBar& b) { b.SetMin(1); b.SetMax(255); }, 1, 255, 1, true},
        {"above Max", [](TSmoothTrackBar& b) { b.SetPosition(300); }, 1, 255, 255, true},
        {"the same again", [](TSmoothTrackBar& b) { b.SetPosition(255); }, 1, 255, 255, false},
        {"Max below Position", [](TSmoothTrackBar& b) { b.SetMax(100); }, 1, 100, 100, true},
        {"below Min", [](TSmoothTrackBar& b) { b.SetPosition(-5); }, 1, 100, 1, true},
        {"Min above Max", [](TSmoothTrackBar& b) { b.SetMin(150); }, 150, 150, 150, true},
        {"Max below Min", [](TSmoothTrackBar& b) { b.SetMax(20); }, 20, 20, 20, true},
        {"Max without moving", [](TSmoothTrackBar& b) { b.SetMax(61680); }, 20, 61680, 20, false},
        {"from code", [](TSmoothTrackBar& b) { b.SetPosition(35980); }, 20, 61680, 35980, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        Log.clear();
        s.Do(*bar);
        EXPECT_EQ(bar->Min(), s.Min);
        EXPECT_EQ(bar->Max(), s.Max);
        EXPECT_EQ(bar->Position(), s.Position);
        EXPECT_EQ(Log.size(), s.Changed ? 1u : 0u);
    }
}

TEST_F(TrackBarTest, KeysMoveThePositionAndRaiseOnlyOnChange) {
    bar->SetMax(10);
    bar->SetPosition(5);
    form->SetActiveControl(bar);
    Log.clear();
    // From 5 the keys give 6, 7, 6 and then 10 (End). Right at 10 stays put and is not reported.
    // Home gives 0, PageUp 1, PageDown 0, and Down at 0 stays put.
    for (u16 key : {VK_RIGHT, VK_UP, VK_LEFT, VK_END, VK_RIGHT, VK_HOME, VK_PRIOR, VK_NEXT, VK_DOWN})
        Key(*form, key);
    EXPECT_EQ(Log, (std::vector<std::string>{"change 6", "change 7", "change 6", "change 10", "change 0", "change 1",
                                             "change 0"}))
        << "no mouse events, no report where the position stays";
}

TEST_F(TrackBarTest, TheMouseDragsTheThumbWithinTheRange) {
    bar->SetMax(100);
    bar->SetPosition(50);
    Log.clear();
    // PixelOf is added to Left, so it gives an offset from the bar's left edge. y is the bar's
    // vertical middle in form coordinates.
    int y = bar->Top() + bar->Height() / 2;
    int end = bar->Left() + bar->PixelOf(100);
    Press(*form, end, y);
    MoveTo(*form, end + 100, y);
    MoveTo(*form, bar->Left() + bar->PixelOf(25), y);
    Release(*form, bar->Left() + bar->PixelOf(25), y);
    // The press jumps the thumb to 100 and reports it before OnMouseDown runs. Dragging past the
    // end stays clamped at 100, so it adds no report.
    EXPECT_EQ(Log, (std::vector<std::string>{"change 100", "down 0", "change 25", "up 0"}));
    Log.clear();
    Press(*form, end, y, mbRight);
    Release(*form, end, y, mbRight);
    EXPECT_EQ(Log, (std::vector<std::string>{"down 1", "up 1"})) << "other buttons do not move it";
    EXPECT_EQ(bar->Position(), 25);
}

TEST_F(TrackBarTest, AVerticalBarGrowsUpward) {
    bar->SetBounds(10, 10, 22, 261);
    bar->SetOrientation(trVertical);
    bar->SetMax(255);
    // Coordinates here are relative to the bar, and 11 is the middle of its 22-pixel width. The
    // top pixel maps to Max and the bottom pixel to 0.
    ClickControl(*bar, 11, 0);
    EXPECT_EQ(bar->Position(), 255);
    ClickControl(*bar, 11, 260);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_LT(bar->PixelOf(200), bar->PixelOf(100));
    form->SetActiveControl(bar);
    Key(*form, VK_UP);
    EXPECT_EQ(bar->Position(), 1);
}

TEST_F(TrackBarTest, ALayoutSetsTheRangeBeforeThePositionWhateverTheOrder) {
    auto* loaded = new TForm(nullptr);
    int changes = 0;
    TLayoutBindings bindings;
    struct Sink {
        int* count;
        void Change(TObject*) { ++*count; }
    } sink{&changes};
    bindings.Handler("Change", &sink, &Sink::Change);
    // Position is written before Min and Max in this text, yet the test expects 100 to survive. It
    // also expects no OnChange while loading.
    ui::LoadLayoutText(loaded,
                       "<TForm><TSmoothTrackBar Name='trackSpeed' Position='100' Min='1' Max='65535' "
                       "OnChange='Change'/></TForm>",
                       ".", bindings);
    auto* speed = dynamic_cast<TSmoothTrackBar*>(loaded->FindComponent(L"trackSpeed"));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Position(), 100);
    EXPECT_EQ(changes, 0) << "reading a layout reports nothing";
    // 100 still lies within 1..61680, so shrinking Max leaves Position alone and reports nothing.
    speed->SetMax(61680);
    EXPECT_EQ(changes, 0);
    speed->SetPosition(61680);
    EXPECT_EQ(changes, 1);
    delete loaded;
}

}  // namespace
