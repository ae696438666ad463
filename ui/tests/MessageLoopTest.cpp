// The message loop: posts from other threads, posts to what is gone,
// application events, exceptions in handlers, message boxes.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "ui/ApplicationEvents.h"
#include "ui/Dialogs.h"
#include "ui/Panel.h"
#include "ui/Timer.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Drives the application's message loop on an offscreen session. Receiver, a panel that keeps the
// wParam and thread of each UM_TEST it gets, is the target of posts from worker threads, checked
// for order, for waking a waiting loop, and for being dropped once the target is destroyed.
// Further tests show TApplicationEvents seeing each message before its target, an exception from a
// posted call turned into one error box while the loop keeps going, and MessageBox working with no
// owner window.
constexpr u32 UM_TEST = WM_APP + 7;

// A panel that notes the messages it receives and where it runs them.
class Receiver : public TPanel {
public:
    explicit Receiver(TComponent* owner) : TPanel(owner) {}
    void WndProc(TMsg& msg) override {
        // Every other message keeps the panel's usual handling; UM_TEST ends here.
        if (msg.message != UM_TEST) return TPanel::WndProc(msg);
        Received.push_back(static_cast<int>(msg.wParam));
        Threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> Received;
    std::vector<std::thread::id> Threads;
};

class MessageLoopTest : public ::testing::Test {
protected:
    OffscreenSession session;
};

TEST_F(MessageLoopTest, PostsFromAWorkerArriveInOrderOnTheUiThread) {
    Receiver receiver(nullptr);
    HWND target = receiver.Handle();
    std::thread worker([target] {
        for (int i = 0; i < 50; ++i) PostMessage(target, UM_TEST, static_cast<WPARAM>(i), 0);
    });
    // Joined before the loop runs, so all 50 posts are queued before any is handled.
    worker.join();
    Application->ProcessMessages();
    ASSERT_EQ(receiver.Received.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(receiver.Received[static_cast<size_t>(i)], i);
    // Posts made on the worker are run on the thread pumping the loop, here the test's own.
    for (auto id : receiver.Threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MessageLoopTest, AWaitingLoopWakesForAPost) {
    Receiver receiver(nullptr);
    HWND target = receiver.Handle();
    std::thread worker([target] {
        // The delay lets the loop below block waiting first; if a post failed to wake it, the test
        // would hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(target, UM_TEST, 1, 0);
    });
    while (receiver.Received.empty()) Application->HandleMessage();  // waits without a limit
    worker.join();
    EXPECT_EQ(receiver.Received, std::vector<int>{1});
}

TEST_F(MessageLoopTest, PostsToAReleasedTargetAreDropped) {
    auto* receiver = new Receiver(nullptr);
    HWND target = receiver->Handle();
    bool called = false;
    std::thread worker([&] {
        PostMessage(target, UM_TEST, 1, 0);
        PostCall(target, [&] { called = true; });
    });
    worker.join();
    // Both posts are already queued when the target is destroyed; handling them afterwards must
    // drop them.
    delete receiver;
    Application->ProcessMessages();
    EXPECT_FALSE(called);
    EXPECT_FALSE(IsWindow(target));
    // A released handle refuses new posts by returning false instead of queuing them.
    EXPECT_FALSE(PostMessage(target, UM_TEST, 2, 0));
    EXPECT_FALSE(PostCall(target, [&] { called = true; }));
    Application->ProcessMessages();
    EXPECT_FALSE(called);
}

TEST_F(MessageLoopTest, ApplicationEventsSeeEveryMessageFirst) {
    Receiver receiver(nullptr);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 20, 20);
    TApplicationEvents events(nullptr);
    std::vector<u32> seen;
    events.OnMessage = [&](TMsg& msg, bool& handled) {
        seen.push_back(msg.message);
        // handled = true for wParam 99 keeps that message from its target.
        handled = msg.wParam == 99;
    };
    TTimer timer(nullptr);
    // The timer ticks without an explicit enable; its 100 ms interval elapses in Advance below.
    timer.SetInterval(100);
    PostMessage(receiver.Handle(), UM_TEST, 1, 0);
    PostMessage(receiver.Handle(), UM_TEST, 99, 0);
    // Sent to the application's own handle, so the events see it but the receiver never gets the
    // 3.
    PostMessage(Application->Handle(), UM_TEST, 3, 0);
    Click(*form, 5, 5);
    // Advance runs the queue as the clock moves; the click's move, press and release come before
    // the tick.
    session.Advance(100);
    EXPECT_EQ(receiver.Received, std::vector<int>{1}) << "a handled message stops there";
    EXPECT_EQ(seen, (std::vector<u32>{UM_TEST, UM_TEST, UM_TEST, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                      WM_TIMER}));
    delete form;
}

TEST_F(MessageLoopTest, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
    MessageBoxRecorder boxes;
    Application->Title = L"NorvikTest";
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(0, 0, 10, 10);
    int after = 0;
    form->OnShow = [&](TObject*) {
        // The three calls run in order on the form, so the throw happens inside the loop that Run
        // drives.
        PostCall(form->Handle(), [] { throw EInvalidOperation(L"Broken handler"); });
        PostCall(form->Handle(), [&] { ++after; });
        PostCall(form->Handle(), [&] { form->Close(); });
    };
    Application->Run();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Broken handler");
    EXPECT_EQ(boxes.Boxes[0].Caption, "NorvikTest");
    // Masks the icon bits, since the box type may carry other flags as well.
    EXPECT_EQ(boxes.Boxes[0].Type & 0xF0, MB_ICONERROR);
    // The call queued after the throw still ran, so the loop went on.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Application->MainForm(), nullptr) << "the run ends with the forms destroyed";
}

TEST_F(MessageLoopTest, AMessageBoxNeedsNoWindow) {
    MessageBoxRecorder boxes;
    EXPECT_EQ(MessageBox(0, L"This utility is not for this platform!", L"Error 0xFFFC", MB_SYSTEMMODAL | MB_ICONERROR),
              IDOK);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "This utility is not for this platform!");
    EXPECT_EQ(boxes.Boxes[0].Caption, "Error 0xFFFC");
    EXPECT_EQ(boxes.Boxes[0].Type, MB_SYSTEMMODAL | MB_ICONERROR);
}

}  // namespace
