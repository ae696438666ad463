// Message boxes: where a box goes (a sink, standard error), and the box as
// a window of our own (TMessageForm): what answers it, where it shows,
// what it shows, and the look it takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/Image.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Checks message boxes in two ways. The first is where MessageBox sends a box: to a
// MessageBoxRecorder while one is in scope, otherwise as one line on standard error. The second is
// the TMessageForm window that ShowMessageForm raises. The fixture's Show posts a script to the
// application queue before the box's modal loop starts, so the script acts on the live box; a
// second posted call then closes any box still up and sets leftOpen. Scripts call Note to keep the
// box's frame and host window for checks after Show returns, and the last test sets a look that
// ResetForTesting clears.
TEST(MessageBoxRoad, ASinkGetsTheBoxElseStandardError) {
    {
        MessageBoxRecorder recorder;
        EXPECT_EQ(MessageBox(0, L"Some text", L"Some caption", MB_ICONERROR), IDOK);
        ASSERT_EQ(recorder.Boxes.size(), 1u);
        EXPECT_EQ(recorder.Boxes[0].Text, "Some text");
        EXPECT_EQ(recorder.Boxes[0].Caption, "Some caption");
        EXPECT_EQ(recorder.Boxes[0].Type, MB_ICONERROR);
    }
    ::testing::internal::CaptureStderr();
    // The recorder's block has ended, so this box has no sink: MessageBox writes "caption: text"
    // to standard error and still answers IDOK.
    EXPECT_EQ(MessageBox(0, L"Some text", L"Some caption", MB_ICONERROR), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Some caption: Some text\n");
}

class MessageFormTest : public ::testing::Test {
protected:
    // The box under test is whatever form the application runs modally; null when no modal form is
    // up or when it is not a TMessageForm.
    static TMessageForm* Box() { return dynamic_cast<TMessageForm*>(Application->ModalForm()); }

    // Shows a box; once its loop runs, `script` gets it (and may post
    // input to it). A box that is still up after what the script posted
    // has been handled is closed by the test, which notes that.
    int Show(const std::function<void(TMessageForm&)>& script, const UnicodeString& text = L"Something went wrong.",
             const UnicodeString& caption = L"Error 0x1234", u32 type = MB_ICONERROR) {
        // Runs once ShowMessageForm's modal loop starts pumping the queue; if no box is found the
        // call does nothing.
        PostCall(Application->Handle(), [this, script] {
            TMessageForm* box = Box();
            if (!box) return;
            // The handle tells this box apart from any later one, so the closing call below never
            // closes a box it did not see.
            const HWND shown = box->Handle();
            script(*box);
            // Queued after whatever the script posted, and the queue keeps order, so it runs only
            // after that input has been handled; a box still up with the same handle was left open
            // by the script.
            PostCall(Application->Handle(), [this, shown] {
                TMessageForm* still = Box();
                if (!still || still->Handle() != shown) return;
                leftOpen = true;
                still->SetModalResult(mrOk);
            });
        });
        // Both posted calls run inside this box's loop; it returns the box's answer once the box
        // closes.
        return ui::ShowMessageForm(text, caption, type);
    }
    // Copies of what the box showed while it was up.
    void Note(TMessageForm& box) {
        // Kept now because the box and its window are gone once Show returns.
        frame = box.Frame();
        host = HostOf(box);
    }

    OffscreenSession session;
    // Set only by the closing call in Show and never cleared by it, so looping tests reset it per
    // case.
    bool leftOpen = false;
    TPixmap frame;
    // Default-made so the fixture holds a value before Note copies the box's host into it.
    TNullWindow host{THostWindowParams{}};
};

TEST_F(MessageFormTest, ReturnEscapeAndTheOkButtonAnswerIt) {
    const struct {
        const char* what;
        std::function<void(TMessageForm&)> answer;
    } cases[] = {
        {"Return", [](TMessageForm& box) { PostMessage(box.Handle(), WM_KEYDOWN, VK_RETURN, 0); }},
        {"Escape", [](TMessageForm& box) { PostMessage(box.Handle(), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"a click on OK", [](TMessageForm& box) { ClickControl(*box.OkButton, 10, 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Show never clears leftOpen, so each case starts it at false.
        leftOpen = false;
        // Each of the three ways yields IDOK; leftOpen staying false shows the posted input
        // answered, not the fallback close.
        EXPECT_EQ(Show(c.answer), IDOK);
        EXPECT_FALSE(leftOpen);
        // Answering destroys the box rather than only hiding it.
        EXPECT_TRUE(Application->Forms().empty()) << "the box is gone";
    }
}

TEST_F(MessageFormTest, OtherKeysAndClicksBesideTheButtonLeaveItUp) {
    // None of these answers the box: a letter, Space, a click on the message, and a click 3 pixels
    // left of the OK button, just outside it.
    Show([](TMessageForm& box) {
        PostMessage(box.Handle(), WM_KEYDOWN, 'A', 0);
        PostMessage(box.Handle(), WM_KEYDOWN, VK_SPACE, 0);
        ClickControl(*box.MessageLabel, 2, 2);
        Click(box, box.OkButton->Left() - 3, box.OkButton->Top() + 5);
    });
    // So the fallback call in Show had to close it.
    EXPECT_TRUE(leftOpen);
}

TEST_F(MessageFormTest, ItIsTitledWithItsCaptionAndCentredOverTheShownMainFormElseOnTheScreen) {
    // Created but not shown, which is what the first case relies on.
    TForm* main = nullptr;
    Application->CreateForm(main);
    // Its centre is (100 + 350, 50 + 250) = (450, 300).
    main->SetBounds(100, 50, 700, 500);
    const struct {
        const char* what;
        std::function<void()> prepare;
        bool overMain;
    } cases[] = {
        {"no main form shown", [] {}, false},
        {"the main form shown", [main] { main->Show(); }, true},
        {"the main form minimised", [main] { main->Minimize(); }, false},
        {"the main form hidden", [main] { main->Restore(); main->Hide(); }, false},
    };
    // The cases run in order on one main form, so each prepare starts from the state the previous
    // one left; Restore comes before Hide so the hidden case is not also minimised.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        Show([this](TMessageForm& box) {
            Note(box);
            PostMessage(box.Handle(), WM_KEYDOWN, VK_RETURN, 0);
        });
        // The box's host window carries the caption as its title.
        EXPECT_EQ(host.Title, L"Error 0x1234");
        EXPECT_TRUE(host.Visible());
        const int centreX = host.Left + host.Width / 2, centreY = host.Top + host.Height / 2;
        // Integer halving can land a pixel off, hence the margin of 1; off the main form the
        // expected centre is that of a 1280 by 800 screen, (640, 400).
        EXPECT_NEAR(centreX, c.overMain ? 100 + 700 / 2 : 1280 / 2, 1);
        EXPECT_NEAR(centreY, c.overMain ? 50 + 500 / 2 : 800 / 2, 1);
    }
}

TEST_F(MessageFormTest, TheMainFormTakesNoInputWhileTheBoxIsUp) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetBounds(0, 0, 200, 200);
    // The image serves only as a click target over the main form's top-left 50 by 50 pixels.
    auto* button = new TImage(main);
    button->SetParent(main);
    button->SetBounds(0, 0, 50, 50);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    main->Show();
    // The click at (10, 10) falls on the image and is queued before the Return that closes the
    // box, so it arrives while the box is modal.
    Show([main](TMessageForm& box) {
        Click(*main, 10, 10);
        PostMessage(box.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(clicks, 0);
    // With the box gone, the same click reaches the image.
    Click(*main, 10, 10);
    EXPECT_EQ(clicks, 1) << "and takes it again once the box is answered";
}

// The share of a rectangle's pixels that differ from `face`.
double Marked(const TPixmap& frame, const TRect& r, u32 face) {
    // Compares every pixel of the half-open rectangle with face; a 10 by 2 rectangle with 5
    // differing pixels gives 0.25, and an empty rectangle gives 0 instead of dividing by zero.
    int marked = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) marked += frame.Pixel(x, y) != face;
    return r.Width() * r.Height() > 0 ? double(marked) / (r.Width() * r.Height()) : 0;
}

TEST_F(MessageFormTest, ItShowsItsCaptionMessageAndButtonAndGrowsWithItsText) {
    const struct {
        const char* what;
        const wchar_t* text;
        const wchar_t* caption;
        int minWidth, maxWidth;  // of the box
        int lines;               // of the message
    } cases[] = {
        {"a short message", L"Done.", L"Note", 250, 320, 1},
        {"a long message wraps", L"The firmware of the RGB LED controller could not be updated, and this goes on.",
         L"Firmware update", 400, 520, 2},
        {"a long caption is cut at the widest box", L"Done.",
         L"A caption far too long for any box to show it in one line of text at all, however wide it grows", 640,
         640, 1},
    };
    // The third case sets both bounds to 640: a caption too long for one line must not widen the
    // box past that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRect caption, message, button;
        int lineHeight = 0;
        Show(
            [&](TMessageForm& box) {
                Note(box);
                // OriginInTop places the control within its top-level form, so these rectangles
                // use the frame's coordinates.
                auto rect = [](TControl* control) {
                    TPoint o = control->OriginInTop();
                    return TRect{o.X, o.Y, o.X + control->Width(), o.Y + control->Height()};
                };
                caption = rect(box.CaptionLabel);
                message = rect(box.MessageLabel);
                button = rect(box.OkButton);
                lineHeight = LineHeight(*box.MessageLabel->Font());
                PostMessage(box.Handle(), WM_KEYDOWN, VK_RETURN, 0);
            },
            c.text, c.caption);
        EXPECT_GE(frame.Width(), c.minWidth);
        EXPECT_LE(frame.Width(), c.maxWidth);
        // The pixel at (2, 2) is taken as the caption band's colour; the caption is measured
        // against that band and the message against the face.
        const u32 face = ArgbFromColor(clBtnFace), heading = frame.Pixel(2, 2);
        EXPECT_NE(heading, face) << "the caption lies on a band of its own";
        EXPECT_GT(Marked(frame, caption, heading), 0.05) << "the caption is drawn";
        EXPECT_GT(Marked(frame, message, face), 0.05) << "the message is drawn";
        ASSERT_GT(lineHeight, 0);
        // Integer division counts whole lines: a message 34 pixels high with 16-pixel lines counts
        // as 2.
        EXPECT_EQ(message.Height() / lineHeight, c.lines);
        EXPECT_LE(message.Right, frame.Width()) << "the message lies inside";
        EXPECT_LE(button.Right, frame.Width());
        EXPECT_LE(button.Bottom, frame.Height());
        EXPECT_GE(button.Top, message.Bottom) << "the button lies below the message";
        // Over half of the button's pixels must differ from the face colour.
        EXPECT_GT(Marked(frame, button, face), 0.5) << "the button is drawn";
        // Near the bottom edge at mid-width the box shows plain face colour.
        EXPECT_EQ(frame.Pixel(frame.Width() / 2, frame.Height() - 2), face);
    }
}

TEST_F(MessageFormTest, ItTakesTheLookSetAndCutsOutItsSeeThroughColour) {
    // The see-through colour; the same value is written into the left picture's corner pixel
    // below.
    constexpr TColor key = 0xCFD6D8;
    TMessageBoxLook look;
    look.HeadingLeft = TPixmap(40, 50);
    look.HeadingLeft.Fill(0xFF102030);
    look.HeadingLeft.SetPixel(0, 0, ArgbFromColor(key));  // its rounded corner
    look.HeadingRight = TPixmap(60, 50);
    look.HeadingRight.Fill(0xFF405060);
    look.Face = RGB(0x20, 0x22, 0x28);
    look.Text = RGB(0xF0, 0xF0, 0xF0);
    look.SeeThrough = key;
    ui::SetMessageBoxLook(look);
    TRect message;
    Show([&](TMessageForm& box) {
        Note(box);
        TPoint o = box.MessageLabel->OriginInTop();
        message = {o.X, o.Y, o.X + box.MessageLabel->Width(), o.Y + box.MessageLabel->Height()};
        PostMessage(box.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    });
    // At least 40 + 2 × 60 = 160 pixels wide, so the right picture has to be tiled more than once
    // across the heading.
    ASSERT_GT(frame.Width(), 40 + 2 * 60) << "wide enough to repeat the right-hand picture";
    // y = 45 lies inside both 50-pixel-high pictures, so these reads fall on the heading band.
    EXPECT_EQ(frame.Pixel(5, 45), 0xFF102030u) << "the left picture at the left";
    EXPECT_EQ(frame.Pixel(frame.Width() - 5, 45), 0xFF405060u) << "the right one at the right";
    // x = 45 is just past the 40-pixel left picture, where the tiled right picture must reach.
    EXPECT_EQ(frame.Pixel(45, 45), 0xFF405060u) << "and repeated up to the left one";
    EXPECT_EQ(frame.Pixel(5, frame.Height() - 5), ArgbFromColor(look.Face));
    EXPECT_GT(Marked(frame, message, ArgbFromColor(look.Face)), 0.05);
    // Only the corner pixel holding the see-through colour is cut out of the host window; its
    // neighbour stays.
    EXPECT_TRUE(host.SeeThrough(0, 0));
    EXPECT_FALSE(host.SeeThrough(1, 0));

    // The look set above is process-wide; a reset must drop it so later tests get the default.
    TApplication::ResetForTesting();
    EXPECT_TRUE(ui::MessageBoxLook().HeadingLeft.Empty()) << "a fresh start has the plain look";
    EXPECT_EQ(ui::MessageBoxLook().Face, clBtnFace);
}

}  // namespace
