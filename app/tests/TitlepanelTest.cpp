/*
 * Tests the title bar panel against a small theme in which every picture is one solid colour, so a
 * control's first pixel tells which picture it shows. SetUp writes the pictures, and each test
 * writes the theme XML before calling Build. Build places the panel in a shown 800x100 form and
 * records its tab, minimize and close callbacks. The tests check the layout from picture widths,
 * tab selection and reports, window drags by the left button, unsupported and locked tabs, and
 * system button states. They also check logging of a missing picture and catalogues shared between
 * panels.
 */
#include "app/Frmtitlepanel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/tests/AppFixture.h"

using namespace apptest;
using ui::testing::HostOf;

namespace {

// Every picture of the test theme is one colour, so the colour an image
// shows names the picture.
const std::map<std::string, u32> kColours = {
    {"bar0.png", 0xFF100000}, {"bar1.png", 0xFF200000},
    {"tab0.png", 0xFF000010}, {"tab0_sel.png", 0xFF000011}, {"tab0_uns.png", 0xFF000012},
    {"tab1.png", 0xFF000020}, {"tab1_sel.png", 0xFF000021}, {"tab1_uns.png", 0xFF000022},
    {"min.png", 0xFF003000},  {"min_hot.png", 0xFF003100},  {"min_down.png", 0xFF003200},
    {"close.png", 0xFF004000}, {"close_hot.png", 0xFF004100}, {"close_down.png", 0xFF004200},
};

class TitlePanelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeBoard("bracken-velo");
        // Bars and tabs are 64 pixels high and the system button pictures 30 by 30. Widths are 20
        // for bar0, 500 for bar1, 100 for each tab and 30 otherwise, and the layout test derives
        // its positions from these.
        for (const auto& [file, colour] : kColours) {
            const bool bar = file.rfind("bar", 0) == 0, tab = file.rfind("tab", 0) == 0;
            const int width = file == "bar0.png" ? 20 : file == "bar1.png" ? 500 : tab ? 100 : 30;
            WritePng("Themes/T/" + file, width, bar || tab ? 64 : 30, colour);
        }
    }
    void TearDown() override {
        // The form owns the title panel, so resetting it first removes the window and its controls
        // before the base fixture's teardown runs.
        form.reset();
        AppTest::TearDown();
    }

    // The theme, with `tabItems` for the two tabs' items.
    void WriteThemeTabs(const std::string& tabItems) {
        const std::string theme = R"(<Theme MainColor="0xFFFFFF">
  <Component Name="TitleBar"><Item Normal="bar0.png"/><Item Normal="bar1.png"/></Component>
  <Component Name="TabButton">)" + tabItems + R"(</Component>
  <Component Name="SystemButton">
    <Item Normal="min.png" Hot="min_hot.png" Selected="min_down.png"/>
    <Item Normal="close.png" Hot="close_hot.png" Selected="close_down.png"/>
  </Component>
</Theme>)";
        // The theme list names only "T", and both theme files get the same text, so the panel sees
        // this theme whichever of the two it reads.
        WriteFile("Themes/ThemeConf.xml", "<Themes Name=\"T\"/>");
        WriteFile("Themes/T/Theme_v1.xml", theme);
        WriteFile("Themes/T/Theme.xml", theme);
    }
    void WriteTheme(const char* lock0 = "0", const char* lock1 = "0") {
        // Each tab item gets a Normal, Selected and Unsupport picture, and its Lock value comes
        // from the arguments, "0" by default.
        WriteThemeTabs(std::string(R"(<Item Normal="tab0.png" Selected="tab0_sel.png" Unsupport="tab0_uns.png" Lock=")") + lock0 +
                   R"("/><Item Normal="tab1.png" Selected="tab1_sel.png" Unsupport="tab1_uns.png" Lock=")" + lock1 +
                   "\"/>");
    }

    // The title bar in a shown window, laid out, its callbacks noted.
    TTitlePanel* Build() {
        // Calling Build again replaces the previous form, and with it the panel that form owned.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 800, 100);
        auto* title = new TTitlePanel(form.get());
        title->SetParent(form.get());
        title->SetTop(0);
        title->SetLeft(0);
        title->UpdateLayout();
        // The callbacks are set only after UpdateLayout, so any report made while building would
        // be missed; the layout test relies on tab 0 being selected without one.
        title->OnTabChanged = [this](int tab) { tabsReported.push_back(tab); };
        title->OnMinimize = [this] { ++minimizes; };
        title->OnClose = [this] { ++closes; };
        form->Show();
        return title;
    }
    // The picture an image shows, by its colour (0: none).
    static u32 Shown(const TImage* image) {
        const TGraphic* g = image->Picture()->Graphic();
        // Pixel (0, 0) of a one-colour picture is its colour; an image with no graphic gives 0,
        // which matches none of the colours.
        return g ? g->Pixels().Pixel(0, 0) : 0;
    }
    static u32 Colour(const char* file) { return kColours.at(file); }
    // Drag requests are counted on the form's host, so a click that starts a window drag raises
    // this count by one.
    int Drags() { return HostOf(*form).DragRequests; }

    std::unique_ptr<TForm> form;
    std::vector<int> tabsReported;
    int minimizes = 0;
    int closes = 0;
};

TEST_F(TitlePanelTest, PicturesAreLaidOutFromTheirWidths) {
    WriteTheme();
    TTitlePanel* title = Build();
    ASSERT_EQ(title->Images.size(), 6u);
    EXPECT_EQ(title->Images[0]->Name, L"Image1");
    EXPECT_EQ(title->Images[5]->Name, L"Image6");
    EXPECT_EQ(title->Images[0]->Left(), 0);
    // Pictures follow each other from the left: bar0 spans 0 to 20, tab0 20 to 120, tab1 120 to
    // 220, and bar1 from 220 to 720, the panel's width.
    EXPECT_EQ(title->TabButtons[0]->Left(), 20);
    EXPECT_EQ(title->TabButtons[1]->Left(), 120);
    EXPECT_EQ(title->Images[1]->Left(), 220);
    EXPECT_EQ(title->Width(), 720);
    EXPECT_EQ(title->Height(), 64);
    // The two 30-pixel system buttons sit 37 pixels apart, at 622 and 659, near the right end of
    // bar1.
    EXPECT_EQ(title->SystemButtons[0]->Left(), 622);
    EXPECT_EQ(title->SystemButtons[1]->Left(), 659);
    EXPECT_EQ(title->SystemButtons[0]->Top(), 18);
    EXPECT_EQ(title->SystemButtons[1]->Top(), 18);
    EXPECT_TRUE(title->Built);
    EXPECT_TRUE(title->Initialized);
    // Tab 0 starts selected without a report.
    EXPECT_EQ(Shown(title->TabButtons[0]), Colour("tab0_sel.png"));
    EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1.png"));
    EXPECT_EQ(title->SelectedTab, 0);
    EXPECT_TRUE(tabsReported.empty());
    // The system buttons lie over the right-hand bar.
    EXPECT_EQ(ui::testing::PixelAt(*form, 622 + 5, 18 + 5), Colour("min.png"));
}

TEST_F(TitlePanelTest, ATabClickSelectsItAndReportsItEachTime) {
    WriteTheme();
    TTitlePanel* title = Build();
    ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
    EXPECT_EQ(Shown(title->TabButtons[0]), Colour("tab0.png"));
    EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1_sel.png"));
    EXPECT_EQ(title->SelectedTab, 1);
    // Clicking the already selected tab reports it again, which gives the second 1 in the expected
    // reports.
    ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
    ui::testing::ClickControl(*title->TabButtons[0], 50, 30);
    EXPECT_EQ(tabsReported, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Shown(title->TabButtons[0]), Colour("tab0_sel.png"));
    EXPECT_EQ(Drags(), 0) << "tabs do not drag";
}

TEST_F(TitlePanelTest, TheLeftButtonOnTheTitleBarDragsTheWindow) {
    WriteTheme();
    TTitlePanel* title = Build();
    for (TImage* bar : {title->Images[0], title->Images[1]}) {
        // Right and middle clicks on either bar must not start a drag; only the left clicks below
        // count.
        ui::testing::ClickControl(*bar, 10, 10, mbRight);
        ui::testing::ClickControl(*bar, 10, 10, mbMiddle);
    }
    EXPECT_EQ(Drags(), 0);
    ui::testing::ClickControl(*title->Images[0], 10, 10);
    ui::testing::ClickControl(*title->Images[1], 100, 10);
    EXPECT_EQ(Drags(), 2);
}

TEST_F(TitlePanelTest, AnUnsupportedTabDragsAndKeepsItsPicture) {
    WriteTheme();
    TTitlePanel* title = Build();
    // An unsupported tab takes its Unsupport picture, and a click on it drags the window without
    // selecting or reporting the tab.
    title->SetTabUnsupported(1);
    EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1_uns.png"));
    ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
    EXPECT_EQ(Drags(), 1);
    ui::testing::ClickControl(*title->TabButtons[0], 50, 30);
    EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1_uns.png"));
    EXPECT_EQ(title->SelectedTab, 0);
    EXPECT_EQ(tabsReported, std::vector<int>{0});
}

TEST_F(TitlePanelTest, LocksFromTheTheme) {
    {
        SCOPED_TRACE("tab 1 locked with its picture: unsupported once built");
        WriteTheme("0", "1");
        // Drops the loaded theme catalogue so that Build reads the Lock values just written.
        TThemeConf::ResetForTesting();
        TTitlePanel* title = Build();
        EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1_uns.png"));
        ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
        EXPECT_EQ(Drags(), 1);
        EXPECT_TRUE(tabsReported.empty());
    }
    {
        SCOPED_TRACE("tab 0 locked: its Selected picture stays for good");
        WriteTheme("1", "0");
        TThemeConf::ResetForTesting();
        TTitlePanel* title = Build();
        // With tab 0 locked, selecting tab 1 leaves tab 0 on its Selected picture, so both tabs
        // show as selected.
        ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
        EXPECT_EQ(Shown(title->TabButtons[0]), Colour("tab0_sel.png"));
        EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1_sel.png"));
        EXPECT_EQ(title->SelectedTab, 1);
    }
}

TEST_F(TitlePanelTest, AnUnsupportedTabWithoutItsPictureShowsNothingAndDrags) {
    // Tab 1 has no Unsupport picture, so marking it unsupported leaves its image empty.
    WriteThemeTabs(R"(<Item Normal="tab0.png" Selected="tab0_sel.png"/><Item Normal="tab1.png"/>)");
    TTitlePanel* title = Build();
    title->SetTabUnsupported(1);
    EXPECT_TRUE(title->TabButtons[1]->Picture()->Empty());
    ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
    EXPECT_EQ(Drags(), 1);
    EXPECT_TRUE(tabsReported.empty());
}

TEST_F(TitlePanelTest, MarkingATabBeyondTheTwoChangesNothing) {
    // The theme has an item for a third tab, which the title bar lacks.
    WriteThemeTabs(R"(<Item Normal="tab0.png" Selected="tab0_sel.png" Unsupport="tab0_uns.png"/>)"
                   R"(<Item Normal="tab1.png" Selected="tab1_sel.png" Unsupport="tab1_uns.png"/>)"
                   R"(<Item Normal="tab1.png" Unsupport="tab1_uns.png"/>)");
    TTitlePanel* title = Build();
    // Indexes 2, -1 and 7 lie outside the panel's two tabs; none may lock the theme's third item
    // or change either tab.
    for (int tab : {2, -1, 7}) title->SetTabUnsupported(tab);
    ASSERT_NE(title->ThemeConf->GetItem(L"TabButton", 2), nullptr);
    EXPECT_FALSE(title->ThemeConf->GetItem(L"TabButton", 2)->Lock) << "there is no tab 2 to lock";
    EXPECT_EQ(Shown(title->TabButtons[0]), Colour("tab0_sel.png"));
    EXPECT_EQ(Shown(title->TabButtons[1]), Colour("tab1.png"));
    ui::testing::ClickControl(*title->TabButtons[1], 50, 30);
    ui::testing::ClickControl(*title->TabButtons[0], 50, 30);
    EXPECT_EQ(tabsReported, (std::vector<int>{1, 0})) << "both tabs still work";
    EXPECT_EQ(Drags(), 0);
}

TEST_F(TitlePanelTest, SystemButtonsFollowTheMouseAndReport) {
    WriteTheme();
    TTitlePanel* title = Build();
    TImage* minimize = title->SystemButtons[0];
    TImage* close = title->SystemButtons[1];
    ui::testing::MoveTo(*form, 622 + 5, 18 + 5);
    EXPECT_EQ(Shown(minimize), Colour("min_hot.png"));
    EXPECT_EQ(Shown(close), Colour("close.png"));
    ui::testing::MoveTo(*form, 659 + 5, 18 + 5);
    EXPECT_EQ(Shown(minimize), Colour("min.png"));
    EXPECT_EQ(Shown(close), Colour("close_hot.png"));
    // A press with the right button still shows the pressed picture, and the release goes back to
    // Normal rather than Hot.
    ui::testing::Press(*form, 659 + 5, 18 + 5, mbRight);
    EXPECT_EQ(Shown(close), Colour("close_down.png"));
    ui::testing::Release(*form, 659 + 5, 18 + 5, mbRight);
    EXPECT_EQ(Shown(close), Colour("close.png"));
    // Moving away leaves the last picture: there is no leave handling.
    ui::testing::MoveTo(*form, 659 + 5, 18 + 5);
    // Moving the mouse away from the buttons leaves close on its hot picture.
    ui::testing::MoveTo(*form, 300, 80);
    EXPECT_EQ(Shown(close), Colour("close_hot.png"));

    ui::testing::ClickControl(*minimize, 5, 5);
    EXPECT_EQ(minimizes, 1);
    EXPECT_EQ(closes, 0);
    ui::testing::ClickControl(*close, 5, 5);
    EXPECT_EQ(closes, 1);
}

TEST_F(TitlePanelTest, AMissingPictureLeavesAnEmptyImageAndIsLogged) {
    WriteTheme();
    std::filesystem::remove(PathOf("Themes/T/bar1.png"));
    capture->Clear();
    TTitlePanel* title = Build();
    EXPECT_TRUE(title->Images[1]->Picture()->Empty());
    // Even without bar1's picture, the minimize button is still placed at 622, as in the full
    // layout.
    EXPECT_EQ(title->SystemButtons[0]->Left(), 220 + 402) << "laid out all the same";
    EXPECT_NE(Log().find("no picture for TitleBar 1 Normal"), std::string::npos) << Log();
}

TEST_F(TitlePanelTest, APanelBuiltAfterAnotherLinksTheSameCatalogues) {
    WriteTheme();
    TTitlePanel* title = Build();
    TThemeConf* theme = title->ThemeConf;
    // The theme catalogue outlives the panel: it stays the shared instance, and the next panel
    // links to it and to the same model and config instances.
    delete title;
    EXPECT_EQ(TThemeConf::Instance(), theme);
    TTitlePanel* again = Build();
    EXPECT_EQ(again->ThemeConf, theme);
    EXPECT_EQ(again->ModelConf, TModelConf::Instance());
    EXPECT_EQ(again->Config, TConfig::Instance());
}

}  // namespace
