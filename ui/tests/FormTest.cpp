// Forms: first show, closing from the message loop, modal runs, the window
// commands, and how the mouse reaches controls.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/Image.h"
#include "ui/Panel.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Each test gets its own OffscreenSession for its lifetime, and every form the tests create is
// shown through it; the centring expectations below assume a 1280 by 800 screen.
class FormTest : public ::testing::Test {
protected:
    OffscreenSession session;
};

// OnShow runs before the host window is visible, so a size set inside it is the one used for
// centring. With a 300 by 200 form the host lands at left (1280 - 300) / 2 = 490 and top (800 -
// 200) / 2 = 300, and it is shown exactly once.
TEST_F(FormTest, FirstShowRunsBeforeTheWindowAppearsCentredAtItsFinalSize) {
    auto* form = new TForm(nullptr);
    form->SetPosition(poScreenCenter);
    form->SetBounds(0, 0, 100, 100);
    // Starts true so the later check fails if OnShow never ran.
    bool hostDuringShow = true;
    form->OnShow = [&](TObject*) {
        hostDuringShow = form->Host() && form->Host()->Visible();
        form->SetBounds(0, 0, 300, 200);  // the panels give the final size
    };
    form->Show();
    EXPECT_FALSE(hostDuringShow);
    TNullWindow& host = HostOf(*form);
    EXPECT_TRUE(host.Visible());
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Frame().Width(), 300);
    EXPECT_EQ(host.Left, (1280 - 300) / 2);
    EXPECT_EQ(host.Top, (800 - 200) / 2);
    delete form;
}

// The click handler calls Close, yet the form is still visible when the handler ends. Only after
// it returns is OnCloseQuery asked, so the step list holds the handler's line before "closequery".
// The form was made with CreateForm, so it is the main form and its close terminates the
// application.
TEST_F(FormTest, CloseInsideAHandlerRunsAfterItReturns) {
    TForm* form = nullptr;
    Application->CreateForm(form);  // the main form
    form->SetBounds(0, 0, 50, 50);
    auto* button = new TImage(form);
    button->SetParent(form);
    button->SetBounds(0, 0, 20, 20);
    std::vector<std::string> steps;
    form->OnCloseQuery = [&](TObject*, bool&) { steps.push_back("closequery"); };
    button->OnClick = [&](TObject*) {
        form->Close();
        steps.push_back(form->Visible() ? "handler ends, still open" : "closed too early");
    };
    form->Show();
    // The point 5,5 lands on the 20 by 20 image in the form's top-left corner, which runs the
    // button's click handler.
    Click(*form, 5, 5);
    EXPECT_EQ(steps, (std::vector<std::string>{"handler ends, still open", "closequery"}));
    EXPECT_TRUE(Application->Terminated()) << "the main form's close ends the application";
    EXPECT_FALSE(HostOf(*form).Visible());
}

// A Close asked for from OnShow during the first Show waits for the message loop. The host is
// never shown, so Shows stays 0 before and after. ProcessMessages then delivers exactly one
// OnClose and leaves the form hidden.
TEST_F(FormTest, ACloseAskedForDuringFirstShowKeepsTheWindowHidden) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 50, 50);
    form->OnShow = [&](TObject*) { form->Close(); };
    int closes = 0;
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->Show();
    EXPECT_EQ(HostOf(*form).Shows, 0);
    Application->ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(HostOf(*form).Shows, 0);
    delete form;
}

// OnCloseQuery sets canClose to false, so the queued close does nothing: once the loop has run,
// both the form and its host stay visible.
TEST_F(FormTest, CloseQueryCanRefuse) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 50, 50);
    form->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    form->Show();
    form->Close();
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(HostOf(*form).Visible());
    delete form;
}

// The dialog's OnClose asks for caFree, which posts a release. The test deletes the dialog
// straight after ShowModal returns mrCancel, then pumps messages, so the posted release must find
// nothing and must not free the dialog a second time.
TEST_F(FormTest, ModalRunEndsOnCloseAndAFreedDialogIsDestroyedOnce) {
    auto* owner = new TForm(nullptr);
    auto* dialog = new TForm(owner);
    dialog->SetBounds(0, 0, 60, 40);
    dialog->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    int shown = 0;
    dialog->OnShow = [&](TObject*) {
        ++shown;
        // The close goes through the dialog's message queue, so the modal run's own loop handles
        // it instead of running it inside OnShow.
        PostCall(dialog->Handle(), [dialog] { dialog->Close(); });
    };
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(dialog->Visible());
    delete dialog;                      // as the owner does right after the run
    Application->ProcessMessages();     // the release posted by caFree finds nothing
    delete owner;
}

// Release only queues the destruction: the destructor's flag stays false until ProcessMessages
// runs.
TEST_F(FormTest, ReleaseFreesTheFormFromTheLoop) {
    bool gone = false;
    // A subclass whose destructor sets the caller's flag, so the test can see the moment the form
    // is actually freed.
    struct Noted : TForm {
        explicit Noted(bool& flag) : TForm(nullptr), flag_(flag) {}
        ~Noted() override { flag_ = true; }
        bool& flag_;
    };
    auto* form = new Noted(gone);
    form->Release();
    EXPECT_FALSE(gone);
    Application->ProcessMessages();
    EXPECT_TRUE(gone);
}

// Minimize and restore sent as WM_SYSCOMMAND show up both on the host and in WindowState, and
// SC_DRAGMOVE adds one drag request on the host. ShowWindow returns true for the application
// handle and for a form's handle, and false for handle 0.
TEST_F(FormTest, WindowCommandsReachTheHost) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 50, 50);
    form->Show();
    SendMessage(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(HostOf(*form).Minimized());
    EXPECT_EQ(form->WindowState(), wsMinimized);
    SendMessage(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(HostOf(*form).Minimized());
    SendMessage(form->Handle(), WM_SYSCOMMAND, SC_DRAGMOVE, 0);
    EXPECT_EQ(HostOf(*form).DragRequests, 1);
    EXPECT_TRUE(ShowWindow(Application->Handle(), SW_HIDE)) << "the application has no window to hide";
    EXPECT_TRUE(ShowWindow(form->Handle(), SW_HIDE));
    EXPECT_FALSE(HostOf(*form).Visible());
    EXPECT_FALSE(ShowWindow(0, SW_SHOW));
    delete form;
}

// Records what each control receives.
class MouseTest : public FormTest {
protected:
    // Two 50 by 50 images split the 100 by 50 form side by side: a covers x 0 to 49 and b covers x
    // 50 to 99, so form x 70 is b's x 20.
    MouseTest() {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 100, 50);
        a = Add("a", 0);
        b = Add("b", 50);
        form->Show();
    }
    ~MouseTest() override { delete form; }

    // Every mouse event appends one line to Log, starting with the control's name. Coordinates are
    // relative to the image, and the button is written as its number: 0 for left and 1 for right
    // in the expectations.
    TImage* Add(const std::string& name, int left) {
        auto* image = new TImage(form);
        image->SetParent(form);
        image->SetBounds(left, 0, 50, 50);
        image->OnMouseDown = [=, this](TObject*, TMouseButton button, TShiftState, int x, int y) {
            Log.push_back(name + " down " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        image->OnMouseMove = [=, this](TObject*, TShiftState, int x, int) {
            Log.push_back(name + " move " + std::to_string(x));
        };
        image->OnMouseUp = [=, this](TObject*, TMouseButton, TShiftState, int x, int) {
            Log.push_back(name + " up " + std::to_string(x));
        };
        image->OnClick = [=, this](TObject*) { Log.push_back(name + " click"); };
        image->OnMouseEnter = [=, this](TObject*) { Log.push_back(name + " enter"); };
        image->OnMouseLeave = [=, this](TObject*) { Log.push_back(name + " leave"); };
        return image;
    }

    TForm* form;
    TImage* a;
    TImage* b;
    std::vector<std::string> Log;
};

// While a is held down, moving over b still fires a's leave and b's enter. The move and the
// release still go to a, with a's coordinate 70, and because the release is not over a, no click
// fires.
TEST_F(MouseTest, APressKeepsTheMouseUntilRelease) {
    Press(*form, 10, 10);
    MoveTo(*form, 70, 10);
    Release(*form, 70, 10);
    EXPECT_EQ(Log, (std::vector<std::string>{"a enter", "a down 0 10,10", "a leave", "b enter", "a move 70",
                                             "a up 70"}))
        << "b gets neither the move nor the release, and nobody a click";
}

// Each Click moves to the point first, so "b move 10" comes before each press at form x 60, which
// is b's x 10. Enter is logged once because the mouse never leaves b. The left press and release
// add a click, but the right pair, logged as "down 1", adds none.
TEST_F(MouseTest, ClicksNeedALeftPressAndReleaseOnTheSameControl) {
    Click(*form, 60, 5);
    Click(*form, 60, 5, mbRight);
    EXPECT_EQ(Log, (std::vector<std::string>{"b enter", "b move 10", "b down 0 10,5", "b up 10", "b click",
                                             "b move 10", "b down 1 10,5", "b up 10"}));
}

// A disabled b and a hidden a get nothing at all, not even enter, so Log stays empty.
TEST_F(MouseTest, HiddenAndDisabledControlsLetTheMousePass) {
    b->SetEnabled(false);
    Press(*form, 60, 5);
    Release(*form, 60, 5);
    a->SetVisible(false);
    Press(*form, 10, 5);
    Release(*form, 10, 5);
    EXPECT_TRUE(Log.empty());
}

// The new OnMouseDown replaces a's logger, so no "a down" appears. After ReleaseCapture, the
// release over b goes to b at its own x (70 - 50 = 20), and a gets no up.
TEST_F(MouseTest, ReleaseCaptureEndsThePressEarly) {
    a->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { ReleaseCapture(); };
    Press(*form, 10, 10);
    Release(*form, 70, 10);
    EXPECT_EQ(Log, (std::vector<std::string>{"a enter", "a leave", "b enter", "b up 20"}));
}

// The replacing down handler posts the deletion of a instead of logging. The deletion runs while
// later messages are processed, and after that the move and the release reach no freed control, so
// only "a enter" is logged.
TEST_F(MouseTest, AControlDestroyedByItsOwnPressIsForgotten) {
    a->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        PostCall(form->Handle(), [this] { delete a; });
    };
    Press(*form, 10, 10);
    MoveTo(*form, 15, 10);
    Release(*form, 15, 10);
    EXPECT_EQ(Log, (std::vector<std::string>{"a enter"}));
}

}  // namespace
