/*
 * Tests the message-box panel as it appears inside a shown 700 by 200 form. The fixture builds the
 * board, form and panel, lays the panel out and counts OnClose calls. The tests check the panel's
 * size, frame, icon, request text and hidden apply controls. They also check text fit, wrapping
 * and clipping by reading form pixels, and the close callback.
 */
#include "app/Frmmessagebox.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/tests/AppFixture.h"
#include "ui/Text.h"

using namespace apptest;

namespace {

// The notice in a shown window, laid out as the main window does it.
class MessageBoxPanelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeBoard("bracken-velo");
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 700, 200);
        // The panel is parented and laid out before Show, so every pixel check below sees the
        // finished layout.
        notice = new TMessageBoxPanel(form.get());
        notice->SetParent(form.get());
        notice->UpdateLayout();
        notice->OnClose = [this] { ++closes; };
        form->Show();
    }
    void TearDown() override {
        // The form is released before the base teardown runs, while the AppTest setup still
        // exists.
        form.reset();
        AppTest::TearDown();
    }
    // True when every pixel of the rectangle (form coordinates) is white.
    bool AllWhite(int left, int top, int right, int bottom) {
        // The rectangle is half-open, so right and bottom are excluded and an empty rectangle
        // counts as white; AllWhite(163, 70, 577, 84) scans 414 by 14 pixels, the gap between
        // message and request.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (ui::testing::PixelAt(*form, x, y) != 0xFFFFFFFFu) return false;
        return true;
    }

    std::unique_ptr<TForm> form;
    TMessageBoxPanel* notice = nullptr;
    int closes = 0;
};

// lblMessage lies at (158, 16) in Panel1, which lies at (5, 5).
constexpr int kMessageLeft = 163, kMessageTop = 21, kMessageRight = 163 + 414, kMessageBottom = 21 + 49;
// Label1, the update request, starts here.
constexpr int kRequestTop = 5 + 79;

TEST_F(MessageBoxPanelTest, ShowsIconMessageAndRequestButNoButtonOrLink) {
    EXPECT_EQ(notice->Width(), 614);
    EXPECT_EQ(notice->Height(), 171);
    EXPECT_EQ(ui::testing::PixelAt(*form, 2, 2), 0xFF000000u) << "the black frame";
    EXPECT_EQ(notice->Image1->Width(), 128);
    EXPECT_EQ(notice->Label1->Caption(), L"Please update to a newest version ");
    EXPECT_FALSE(notice->imgApply->Visible());
    EXPECT_FALSE(notice->lblApply->Visible());
    EXPECT_EQ(notice->LinkLabel1->Text(), L"") << "the link shows nothing";
}

TEST_F(MessageBoxPanelTest, TheAudioDriverNoticeAndTheRequestFitTheirLabels) {
    const UnicodeString text = L"An older version has been detected\n'Realtek High Definition Audio Driver 6.0.1.7541'";
    // The message is measured wrapped to the label's width and must fit its height; the request is
    // measured with a width of 0 and must fit both its label and Panel1.
    const TPoint message = MeasureText(*notice->lblMessage->Font(), text, notice->lblMessage->Width());
    EXPECT_LE(message.Y, notice->lblMessage->Height());
    const TPoint request = MeasureText(*notice->Label1->Font(), notice->Label1->Caption(), 0);
    EXPECT_LE(request.X, notice->Label1->Width()) << "the request stays on one line";
    EXPECT_LE(notice->Label1->Left() + notice->Label1->Width(), notice->Panel1->Width());
}

TEST_F(MessageBoxPanelTest, ALongMessageWrapsAndIsCutAtTheLabelsEdge) {
    notice->SetMessage(L"An older version has been detected\n'Realtek High Definition Audio Driver 6.0.1.7541' "
                       L"and this text goes on for a long while, far beyond what two lines can hold, so "
                       L"that a third and a fourth line would be needed");
    // The label keeps its 49-pixel height instead of growing, so the extra lines are clipped and
    // rows 70 to 84 stay white.
    EXPECT_EQ(notice->lblMessage->Height(), 49);
    EXPECT_EQ(notice->Height(), 171);
    EXPECT_FALSE(AllWhite(kMessageLeft, kMessageTop, kMessageRight, kMessageBottom));
    EXPECT_TRUE(AllWhite(kMessageLeft, kMessageBottom, kMessageRight, kRequestTop)) << "nothing below the edge";
}

TEST_F(MessageBoxPanelTest, AnEmptyMessageLeavesItsAreaEmpty) {
    notice->SetMessage(L"");
    EXPECT_TRUE(AllWhite(kMessageLeft, kMessageTop, kMessageRight, kRequestTop));
    // The request row spans 84 to 103, and its first 200 pixels must still hold drawn text.
    EXPECT_FALSE(AllWhite(kMessageLeft, kRequestTop, kMessageLeft + 200, kRequestTop + 19)) << "the request stays";
}

TEST_F(MessageBoxPanelTest, TheOkControlsReportClose) {
    // The same handler serves both OK controls, and each call fires OnClose; once OnClose is
    // cleared, the count stays at 2.
    notice->imgApplyClick(notice->imgApply);
    notice->imgApplyClick(notice->lblApply);
    EXPECT_EQ(closes, 2);
    notice->OnClose = nullptr;
    notice->imgApplyClick(notice->imgApply);  // not set: nothing called
    EXPECT_EQ(closes, 2);
}

}  // namespace
