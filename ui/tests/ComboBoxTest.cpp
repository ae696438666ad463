// The smooth combo box: when it reports a selection, hidden items, the
// dropped-down list and its button pictures.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ui/SmoothComboBox.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Each test gets a 300x400 form with a 210x30 box at (20, 10) and eight items. Item 5 is hidden,
// and every selection report is logged as "previous->index".
class ComboBoxTest : public ::testing::Test {
protected:
    ComboBoxTest() {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 400);
        box = new TSmoothComboBox(form);
        box->SetParent(form);
        box->SetBounds(20, 10, 210, 30);
        const wchar_t* captions[] = {L"  Static", L"  Breathing", L"  Strobe", L"  Cycling",
                                     L"  Random", L"  Random Cycling", L"  Music", L"  Wave"};
        // Tags run from 0x11, so item 6 ("Music") has tag 0x17.
        for (int i = 0; i < 8; ++i) box->AddItem(captions[i], 0x11 + i);
        box->Items()[5].Visible = false;
        box->OnItemSelectionChanged = [this](TObject*, int previous, int index) {
            Reports.push_back(std::to_string(previous) + "->" + std::to_string(index));
        };
        form->Show();
    }
    ~ComboBoxTest() override { delete form; }

    // The centre of a row of the dropped-down list, in form coordinates.
    TPoint Row(int row) const { return {box->Left() + 20, box->Top() + box->Height() + row * 32 + 16}; }
    void PickRow(int row) {
        ClickControl(*box, 10, 10);  // drops the list down
        Click(*form, Row(row).X, Row(row).Y);
    }

    // session is constructed before the constructor body makes the form. The destructor body
    // deletes the form before session resets the application.
    OffscreenSession session;
    TForm* form;
    TSmoothComboBox* box;
    std::vector<std::string> Reports;
};

TEST_F(ComboBoxTest, ReportsUserPicksAndEachDropDownButNeverCode) {
    box->SetItemIndex(2);
    EXPECT_TRUE(Reports.empty()) << "a selection made by code reports nothing";
    ClickControl(*box, 10, 10);
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(Reports, std::vector<std::string>{"2->2"}) << "dropping down reports the current item once";
    Click(*form, Row(4).X, Row(4).Y);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 4);
    PickRow(4);  // the item already selected is reported again
    // The first drop-down gives "2->2" and the pick gives "2->4". PickRow then adds "4->4" for its
    // drop-down and "4->4" again for picking the same row.
    EXPECT_EQ(Reports, (std::vector<std::string>{"2->2", "2->4", "4->4", "4->4"}));
}

TEST_F(ComboBoxTest, NoSelectionReportsNothingOnDropDown) {
    ClickControl(*box, 10, 10);
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_TRUE(Reports.empty());
}

TEST_F(ComboBoxTest, HiddenItemsKeepTheirIndexAndLeaveTheList) {
    box->SetItemIndex(0);
    // The listed items are 0 to 4, 6 and 7, so shown row 5 is item 6 and row 6 is item 7.
    PickRow(5);  // the sixth row shown is "Music": "Random Cycling" is not listed
    EXPECT_EQ(box->ItemIndex(), 6);
    EXPECT_EQ(box->Items()[static_cast<size_t>(box->ItemIndex())].Tag, 0x17);
    PickRow(6);
    EXPECT_EQ(box->ItemIndex(), 7);
    box->SetItemIndex(5);
    EXPECT_EQ(box->ItemIndex(), 5) << "code may still select a hidden item";
    // 8 is past the last item (0..7), and an out-of-range index clears the selection to -1.
    box->SetItemIndex(8);
    EXPECT_EQ(box->ItemIndex(), -1);
}

TEST_F(ComboBoxTest, AClickElsewhereOrEscapeClosesTheListWithoutAReport) {
    box->SetItemIndex(1);
    ClickControl(*box, 10, 10);
    // (280, 380) lies outside both the box and the list, which reaches only from y 40 to 264.
    Click(*form, 280, 380);
    EXPECT_FALSE(box->DroppedDown());
    ClickControl(*box, 10, 10);
    Key(*form, VK_ESCAPE);
    EXPECT_FALSE(box->DroppedDown());
    // Only the two drop-downs reported; neither way of closing adds an entry.
    EXPECT_EQ(Reports, (std::vector<std::string>{"1->1", "1->1"}));
    EXPECT_EQ(box->ItemIndex(), 1);
}

TEST_F(ComboBoxTest, ADisabledBoxDoesNotDropDown) {
    box->SetItemIndex(1);
    box->SetEnabled(false);
    ClickControl(*box, 10, 10);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_TRUE(Reports.empty());
}

TEST_F(ComboBoxTest, TheListTakesItsSizeFromTheBoxOrTheSettings) {
    ClickControl(*box, 10, 10);
    TControl* list = form->Popup();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Width(), 210);
    // Seven shown rows of 32 make 224; the hidden item takes no row.
    EXPECT_EQ(list->Height(), 7 * 32) << "the shown items";
    Key(*form, VK_ESCAPE);
    box->DropDownWidth = 182;
    box->DropDownHeight = 96;
    ClickControl(*box, 10, 10);
    list = form->Popup();
    EXPECT_EQ(list->Width(), 182);
    EXPECT_EQ(list->Height(), 96);
    // The list opens right under the box: 10 + 30 = 40.
    EXPECT_EQ(list->Top(), 40);
}

TEST_F(ComboBoxTest, TheButtonPictureFollowsTheMouse) {
    auto fill = [](TPicture* picture, u32 argb) {
        TBitmap b(210, 30);
        b.Pixels().Fill(argb);
        picture->SetGraphic(&b);
    };
    fill(box->ButtonNormal(), 0xFF101010);
    fill(box->ButtonHover(), 0xFF202020);
    fill(box->ButtonDown(), 0xFF303030);
    // A corner, away from the caption.
    auto corner = [&] { return PixelAt(*form, box->Left() + 205, box->Top() + 2); };
    EXPECT_EQ(corner(), 0xFF101010u);
    MoveTo(*form, box->Left() + 5, box->Top() + 5);
    EXPECT_EQ(corner(), 0xFF202020u);
    Press(*form, box->Left() + 5, box->Top() + 5);
    EXPECT_EQ(corner(), 0xFF303030u);
    Release(*form, box->Left() + 5, box->Top() + 5);
    // The release opens the list, and the pressed picture stays while it is open.
    EXPECT_EQ(corner(), 0xFF303030u) << "pressed while the list is down";
    Key(*form, VK_ESCAPE);
    MoveTo(*form, 280, 380);
    EXPECT_EQ(corner(), 0xFF101010u);
}

}  // namespace
