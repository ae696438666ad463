// The LED strip tab on the simulated strip, without a display: what it
// restores from the settings, how a burst of changes becomes one frame,
// off and on with the settings file, and the last frames at the end, read
// back from the strip's record of what it received.
#include "app/Frmzentledpanel.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmrgbtrackpanel.h"
#include "app/tests/LightingPanelFixture.h"
#include "lighting/Zentledcontrol.h"
#include "sim/Strip.h"

using namespace apptest;
using namespace ui::testing;

namespace {

class ZentLedPanelTest : public LightingPanelTest {
protected:
    void SetUp() override {
        LightingPanelTest::SetUp();
        TZentLedPanel::LastStyleIndex = -1;
    }
    // The system builder's machine; the strip found as the main window finds it.
    void Strip(const Edits& settings = {}) {
        if (!settings.empty()) EditFile("Conf/Velarin.xml", settings);
        MakeLightingBoard("zentrafix-velo");
        ASSERT_EQ(TZentLEDControl::Instance()->FindPort(), 0);
        seen = sim::StripEvents(*machine).size();
    }
    TZentLedPanel* Panel() {
        panel = Place<TZentLedPanel>(0, 0);
        return panel;
    }
    // What the strip received since the last call, as boardsim shows it
    // without sequence numbers and answers ("frame: mode 3, speed 2, ...").
    std::vector<std::string> Received() {
        const std::vector<sim::StripEvent> events = sim::StripEvents(*machine);
        std::vector<std::string> texts;
        for (size_t i = seen; i < events.size(); ++i) {
            std::string t = sim::StripEventText(events[i]);
            t = t.substr(t.find(' ') + 1);
            texts.push_back(t.substr(0, t.find(';')));
        }
        seen = events.size();
        return texts;
    }
    static std::string Head(const std::string& frame) { return frame.substr(0, frame.find(", LEDs")); }
    void Pick(int entry) {
        ClickControl(*panel->cmbStyle, 10, 10);
        ClickControl(*panel->cmbStyle, 20, panel->cmbStyle->Height() + entry * TSmoothComboBox::ItemHeight + 16);
    }
    std::string Settings() { return ReadFile("Conf/Velarin.xml"); }
    // A new start (settings, strip link and panel afresh) from the staged
    // settings with `stored` as the strip's element.
    void StartStored(const std::string& stored) {
        form.reset();
        TZentLEDControl::Release();
        TConfig::ResetForTesting();
        if (staged.empty()) staged = Settings();
        WriteFile("Conf/Velarin.xml", Edited(staged, {{R"(<zENTRAFIX Mode="1" Off="0">)", stored}}));
        Strip();
        Panel();
    }

    TZentLedPanel* panel = nullptr;
    size_t seen = 0;
    std::string staged;  // the settings as the test began
};

TEST_F(ZentLedPanelTest, RestoresTheStoredStyleAndSendsNothing) {
    const struct {
        const char* stored;
        int entry;
        bool wheel, speedRow;
        u32 colour;
    } cases[] = {
        {R"(<zENTRAFIX Mode="1" Off="0">)", 0, true, false, 0x23D3ED},  // 22 D3 EE as the wheel rounds it
        {R"(<zENTRAFIX Mode="3" Off="0">)", 2, true, true, 0xFF3567},
        {R"(<zENTRAFIX Mode="6" Off="0">)", 4, false, true, 0xFFFFFF},
        {R"(<zENTRAFIX Mode="-1" Off="0">)", 0, true, false, 0x23D3ED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StartStored(c.stored);
        EXPECT_EQ(panel->cmbStyle->ItemIndex(), c.entry);
        EXPECT_EQ(panel->ColorWheel->Enabled, c.wheel);
        EXPECT_EQ(panel->trackSpeed->Visible(), c.speedRow);
        EXPECT_EQ(ColorValue(panel->ColorWheel->Color) & 0xFFFFFF, c.colour);
        EXPECT_EQ(panel->Mode, c.entry == 4 ? 6 : c.entry + 1);
        EXPECT_TRUE(panel->On);
        session->Advance(500);
        EXPECT_TRUE(Received().empty());
    }
}

TEST_F(ZentLedPanelTest, TwoStylesWithin100MsGiveOneFrame) {
    Strip();
    Panel();
    EXPECT_EQ(DroppedDownHeight(panel->cmbStyle), 5 * TSmoothComboBox::ItemHeight) << "as high as its five entries";
    Pick(1);  // Breathing (the drop-down's first report only records)
    session->Advance(50);
    Pick(2);  // Marquee Left
    session->Advance(50);
    const std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "frame: mode 3, speed 2, LEDs 0-6 GRB 33 FF 66, 7-23 GRB 00 00 00");
    session->Advance(500);
    EXPECT_TRUE(Received().empty());
    EXPECT_NE(Settings().find(R"(<zENTRAFIX Mode="3" Off="0">)"), std::string::npos);
}

TEST_F(ZentLedPanelTest, TheSpeedIsSentOnReleaseOnly) {
    Strip({{R"(<zENTRAFIX Mode="1")", R"(<zENTRAFIX Mode="2")"}});
    Panel();
    form->SetActiveControl(panel->trackSpeed);
    Key(*form, VK_RIGHT);
    session->Advance(200);
    EXPECT_TRUE(Received().empty()) << "a key moves it but sends nothing";
    EXPECT_EQ(panel->Speed, 3);
    ClickControl(*panel->trackSpeed, panel->trackSpeed->Width() - 12, panel->trackSpeed->Height() / 2);
    session->Advance(200);
    const std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Head(frames[0]), "frame: mode 2, speed 4");
}

TEST_F(ZentLedPanelTest, OffSendsMode0AndKeepsTheModeOnRestoresIt) {
    Strip({{R"(<zENTRAFIX Mode="1")", R"(<zENTRAFIX Mode="4")"}});
    Panel();
    ClickControl(*panel->imgOnOff, 10, 10);
    session->Advance(200);
    std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Head(frames[0]), "frame: mode 0, speed 2");
    EXPECT_NE(Settings().find(R"(<zENTRAFIX Mode="4" Off="1">)"), std::string::npos) << Settings();
    EXPECT_FALSE(panel->ColorWheel->Enabled);
    EXPECT_FALSE(panel->cmbStyle->Enabled());

    ClickControl(*panel->imgOnOff, 10, 10);
    session->Advance(200);
    frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "frame: mode 4, speed 2, LEDs 0-6 GRB 33 FF 66, 7-23 GRB 00 00 00");
    EXPECT_NE(Settings().find(R"(<zENTRAFIX Mode="4" Off="0">)"), std::string::npos);
    EXPECT_EQ(panel->cmbStyle->ItemIndex(), 3);
}

// A change still waiting on the 100 ms timer is sent and stored under its
// mode before anything else the user does: switched off at once, the strip
// gets the colour and then mode 0, and switching on brings that colour back.
// A pick in the style list after it, or the close, keeps the colour under
// the mode it was made in.
TEST_F(ZentLedPanelTest, AChangeWaitingIsCarriedOutBeforeTheNextAction) {
    Strip();  // Static 22 D3 EE
    Panel();
    TSmoothTrackBar* blue = panel->ColorWheel->RgbTrackPanel->trackBlue;
    ClickControl(*blue, blue->Width() / 2, blue->PixelOf(0));
    ClickControl(*panel->imgOnOff, 10, 10);  // at once
    session->Advance(200);
    std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "frame: mode 1, speed 0, LEDs 0-23 GRB D3 22 00");
    EXPECT_EQ(Head(frames[1]), "frame: mode 0, speed 0");
    EXPECT_NE(Settings().find(R"(<Mode Index="1" Name="Static" Red="0x22" Green="0xD3" Blue="0x00")"), std::string::npos)
        << Settings();
    ClickControl(*panel->imgOnOff, 10, 10);
    session->Advance(200);
    frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "frame: mode 1, speed 0, LEDs 0-23 GRB D3 22 00");

    ClickControl(*blue, blue->Width() / 2, blue->PixelOf(0x40));
    Pick(1);  // Breathing, at once
    session->Advance(200);
    frames = Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "frame: mode 1, speed 0, LEDs 0-23 GRB D3 22 40");
    EXPECT_EQ(Head(frames[1]), "frame: mode 2, speed 2");
    EXPECT_NE(Settings().find(R"(<Mode Index="1" Name="Static" Red="0x22" Green="0xD3" Blue="0x40")"), std::string::npos)
        << Settings();

    ClickControl(*blue, blue->Width() / 2, blue->PixelOf(0x60));
    form.reset();  // the window closed at once
    const std::string settings = Settings();
    const size_t breathing = settings.find(R"(<Mode Index="2")");
    ASSERT_NE(breathing, std::string::npos) << settings;
    EXPECT_NE(settings.substr(breathing, settings.find('>', breathing) - breathing).find(R"(Blue="0x60")"),
              std::string::npos)
        << settings;
}

TEST_F(ZentLedPanelTest, RainbowSwitchedOnKeepsItsWheelDisabled) {
    Strip({{R"(<zENTRAFIX Mode="1" Off="0")", R"(<zENTRAFIX Mode="6" Off="1")"}});
    Panel();
    EXPECT_FALSE(panel->On);
    ClickControl(*panel->imgOnOff, 10, 10);
    EXPECT_TRUE(panel->On);
    EXPECT_EQ(panel->cmbStyle->ItemIndex(), 4);
    EXPECT_FALSE(panel->ColorWheel->Enabled) << "Rainbow takes no colour";
    EXPECT_TRUE(panel->cmbStyle->Enabled());
}

TEST_F(ZentLedPanelTest, AWheelDragEndIsSentUnderItsMode) {
    Strip();
    Panel();
    const TPoint left = At(*panel->ColorWheel->imgColorWheel, 32, 150);
    Click(*form, left.X, left.Y);
    session->Advance(200);
    const std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    const u32 colour = ColorValue(panel->ColorWheel->Color) & 0xFFFFFF;
    EXPECT_NE(colour, 0x22D3EEu);
    char grb[16];
    std::snprintf(grb, sizeof grb, "GRB %02X %02X %02X", (colour >> 8) & 0xFF, colour >> 16, colour & 0xFF);
    EXPECT_EQ(frames[0], std::string("frame: mode 1, speed 0, LEDs 0-23 ") + grb);
}

// The last state framed by the marker; a strip that is off (switched off
// now, or stored as off and never switched on) stays dark: mode 0.
TEST_F(ZentLedPanelTest, ClosingSendsTheLastStateFramedByTheMarker) {
    const struct {
        const char* what;
        const char* stored;
        bool switchOff;
        const char* head;
    } cases[] = {
        {"lit", R"(<zENTRAFIX Mode="2" Off="0">)", false, "frame: mode 2, speed 2"},
        {"switched off", R"(<zENTRAFIX Mode="2" Off="0">)", true, "frame: mode 0, speed 2"},
        {"stored as off", R"(<zENTRAFIX Mode="2" Off="1">)", false, "frame: mode 0, speed 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartStored(c.stored);
        if (c.switchOff) ClickControl(*panel->imgOnOff, 10, 10);
        session->Advance(200);
        Received();
        form.reset();
        const std::vector<std::string> end = Received();
        ASSERT_EQ(end.size(), 3u);
        EXPECT_EQ(Head(end[0]), c.head);
        EXPECT_EQ(end[1], "marker 55");
        EXPECT_EQ(end[2], end[0]);
    }
}

// Releasing an RGB bar is a finished colour: it is sent under the mode, and
// closing sends it again.
TEST_F(ZentLedPanelTest, ABarReleasedIsSentAndKeptForTheClose) {
    Strip();
    Panel();
    TSmoothTrackBar* blue = panel->ColorWheel->RgbTrackPanel->trackBlue;
    const TPoint from = At(*blue, blue->Width() / 2, blue->PixelOf(blue->Position()));
    const TPoint to = At(*blue, blue->Width() / 2, blue->PixelOf(0));
    Press(*form, from.X, from.Y);
    MoveTo(*form, to.X, to.Y);
    Release(*form, to.X, to.Y);
    session->Advance(200);
    const std::vector<std::string> frames = Received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "frame: mode 1, speed 0, LEDs 0-23 GRB D3 22 00");
    EXPECT_NE(Settings().find(R"(<Mode Index="1" Name="Static" Red="0x22" Green="0xD3" Blue="0x00")"), std::string::npos)
        << Settings();
    form.reset();
    const std::vector<std::string> end = Received();
    ASSERT_EQ(end.size(), 3u);
    EXPECT_EQ(end[0], frames[0]);
}

}  // namespace
