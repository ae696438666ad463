// The lighting tab on the simulated controller, without a display: the
// speed scale, the lists a model gives, which controls each mode shows,
// and what each user action writes to the controller (read back from the
// machine's trace) or to the settings file.
#include "app/Frmnorvikledpanel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmmain.h"
#include "app/Frmmotherboardpanel.h"
#include "app/Frmrgbtrackpanel.h"
#include "app/Ledworker.h"
#include "app/tests/LightingPanelFixture.h"
#include "driver/Readwrite.h"
#include "lighting/Config.h"
#include "smbus/Smbus.h"

using namespace apptest;
using namespace ui::testing;

namespace {

TEST(SpeedScaleTest, BarAndSpeedBothWays) {
    const struct {
        int position;
        u8 mode;
        u16 speed;
    } toSpeed[] = {
        {61680, LED_MODE_BREATHING, 15},  // right end: the floor
        {1, LED_MODE_BREATHING, 239},     // left end: 61679 / 257
        {35980, LED_MODE_BREATHING, 100}, {35981, LED_MODE_BREATHING, 99},  // truncated
        {61680 - 257 * 15, LED_MODE_STROBE, 15},
        {61680 - 257 * 14, LED_MODE_STROBE, 15},
        {60680, LED_MODE_MUSIC, 1000},    // Music takes the distance itself
        {1, LED_MODE_MUSIC, 61679},
        {61675, LED_MODE_MUSIC, 15},
    };
    for (const auto& c : toSpeed)
        EXPECT_EQ(SpeedFromBar(c.position, c.mode), c.speed) << c.position << " mode " << int(c.mode);

    const struct {
        u16 speed;
        u8 mode;
        int position;
    } toBar[] = {
        {100, LED_MODE_BREATHING, 35980}, {15, LED_MODE_BREATHING, 61680}, {0, LED_MODE_BREATHING, 61680},
        {16, LED_MODE_BREATHING, 61680 - 257 * 16}, {239, LED_MODE_CYCLING, 61680 - 257 * 239},
        {240, LED_MODE_CYCLING, 1},       // beyond the scale: the left end
        {1000, LED_MODE_MUSIC, 60680},    {15, LED_MODE_MUSIC, 61680},
        {65535, LED_MODE_MUSIC, 1},
    };
    for (const auto& c : toBar) EXPECT_EQ(BarFromSpeed(c.speed, c.mode), c.position) << c.speed << " mode " << int(c.mode);
    EXPECT_EQ(61680, 240 * 257);
}

class NorvikLedPanelTest : public LightingPanelTest {
protected:
    // The Bracken Velo with channel 0 current and the channels as `change`
    // leaves them (all Static white before).
    void Board(const std::function<void(sim::LedControllerState&)>& change = nullptr, const Edits& profile = {}) {
        MakeLightingBoard("bracken-velo", profile, [&](sim::LedControllerState& s) {
            s.channel = 0;
            s.apply = 0;
            for (u8 c = 0; c < 4; ++c) SetChannel(s, c, LED_MODE_STATIC, {0xFF, 0xFF, 0xFF});
            if (change) change(s);
        });
    }
    TNorvikLedPanel* Panel() {
        TNorvikLedPanel* p = LightingPanel();
        ClearTrace();
        return p;
    }
    static std::vector<UnicodeString> Captions(const TSmoothComboBox* box) {
        std::vector<UnicodeString> captions;
        for (const auto& item : box->Items()) captions.push_back(item.Caption + (item.Visible ? L"" : L" (hidden)"));
        return captions;
    }
    // A fresh start: no window, no LED control object.
    void Restart() {
        form.reset();
        delete LedControl;
        LedControl = nullptr;
        LastStyleIndex = LastChannelIndex = -1;
        TSMBus::Release();
        TReadWrite::Release();  // the next board is another machine
    }
    static std::string Shown(const TControl* c) { return c->Visible() ? "shown" : "hidden"; }
};


TEST_F(NorvikLedPanelTest, TheListsTheModelGives) {
    const std::string modelFile = "Model/BrackenVelo/Model.xml";
    const struct {
        const char* what;
        Edits model;
        std::vector<UnicodeString> channels;
        std::vector<int> entryChannels;  // the channel of each entry (-1: apply all)
        int dropDownHeight;
        bool music;
    } cases[] = {
        {"the staged model", {},
         {L"  ARGB Headers", L"  VRM Heatsink", L"  Chipset Heatsink", L"  M.2 Heatsink", L"  Apply All"},
         {0, 1, 2, 3, -1}, 160, true},
        {"names for channels 0 and 1 only, no Music",
         {{R"(ChannelId="2")", R"(ChannelId="-1")"}, {R"(ChannelId="3")", R"(ChannelId="-1")"},
          {R"(<Item Name="UnsupportModes" />)", R"(<Item Name="UnsupportModes"><Mode Value="0x17"/></Item>)"}},
         {L"  ARGB Headers", L"  VRM Heatsink", L"  Apply All"}, {0, 1, -1}, 96, false},
        {"names for channels 0, 2 and 3: a gap at 1", {{R"(ChannelId="1")", R"(ChannelId="-1")"}},
         {L"  ARGB Headers", L"  Chipset Heatsink", L"  M.2 Heatsink", L"  Apply All"}, {0, 2, 3, -1}, 128, true},
        {"one setting for all, no name",
         {{R"(Name="AlwaysApplyAll" Value="0")", R"(Name="AlwaysApplyAll" Value="1" ReNameIndex="255")"}},
         {L"  Apply All"}, {-1}, 32, true},
        {"one setting for all, named after channel 2",
         {{R"(Name="AlwaysApplyAll" Value="0")", R"(Name="AlwaysApplyAll" Value="1" ReNameIndex="2")"}},
         {L"  Chipset Heatsink"}, {-1}, 32, true},
    };
    const std::string original = ReadFile(modelFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        TModelConf::ResetForTesting();
        WriteFile(modelFile, Edited(original, c.model));
        Board();
        TNorvikLedPanel* p = Panel();
        EXPECT_EQ(Captions(p->cmbChannel), c.channels);
        EXPECT_EQ(p->cmbChannel->DropDownHeight, c.dropDownHeight);
        EXPECT_EQ(Captions(p->cmbStyle),
                  (std::vector<UnicodeString>{L"  Static", L"  Breathing", L"  Strobe", L"  Cycling", L"  Random",
                                              L"  Random Cycling (hidden)", c.music ? L"  Music" : L"  Music (hidden)",
                                              L"  Wave"}));
        EXPECT_EQ(p->cmbStyle->Items()[7].Tag, LED_MODE_WAVE);
        EXPECT_EQ(DroppedDownHeight(p->cmbStyle), (c.music ? 7 : 6) * TSmoothComboBox::ItemHeight)
            << "as high as its shown entries";
        // Each entry stands for its channel, whatever its place in the list,
        // and picking it selects that channel on the controller.
        for (int entry = 0; entry < p->cmbChannel->ItemCount(); ++entry) {
            SCOPED_TRACE(entry);
            const int channel = c.entryChannels[static_cast<size_t>(entry)];
            EXPECT_EQ(p->ChannelOfEntry(entry), channel);
            if (channel < 0) continue;
            EXPECT_EQ(p->EntryOfChannel(channel), entry);
            if (entry == 0) continue;  // the entry shown already
            PickItem(p->cmbChannel, entry);
            session->Advance(200);
            EXPECT_EQ(ControllerState().channel, channel);
            EXPECT_EQ(p->CurrentChannel, channel);
            EXPECT_EQ(p->cmbChannel->ItemIndex(), entry);
        }
    }
}

TEST_F(NorvikLedPanelTest, WhatEachModeShows) {
    enum Wheel { On, BarsOnly, Off };
    const struct {
        const char* what;
        const char* firmware;
        u8 mode;
        std::initializer_list<u8> property;
        bool applyAll;
        int style;
        bool speedRow, saturationRow;
        Wheel wheel;
        int speedBar;
        u32 wheelColour;  // the colour the wheel was given (0x00RRGGBB)
    } cases[] = {
        {"Static (the wheel rounds)", nullptr, LED_MODE_STATIC, {0x12, 0x34, 0x56}, false, 0, false, false, On, 35980, 0x123658},
        {"Breathing at speed 100", nullptr, LED_MODE_BREATHING, {0xFF, 0, 0, 100}, false, 1, true, false, On, 35980, 0xFF0000},
        {"Strobe at speed 15", nullptr, LED_MODE_STROBE, {0xFF, 0, 0, 15}, false, 2, true, false, On, 61680, 0xFF0000},
        {"Cycling: the wheel is not painted, so not rounded", nullptr, LED_MODE_CYCLING, {0, 0, 0xFF, 50}, false, 3, true,
         false, BarsOnly, 61680 - 257 * 50, 0x0000FF},
        {"Random", nullptr, LED_MODE_RANDOM, {20}, false, 4, true, false, Off, 61680 - 257 * 20, 0xFFFFFF},
        {"Wave", nullptr, LED_MODE_WAVE, {30}, false, 7, true, false, Off, 61680 - 257 * 30, 0xFFFFFF},
        {"Wave with apply-all: the wheel keeps its colour", nullptr, LED_MODE_WAVE, {30}, true, 7, true, false, Off,
         61680 - 257 * 30, 0xFF0000},
        {"Music on firmware 0.13 (no colour of its own)", "firmware 0.13", LED_MODE_MUSIC, {0xE8, 0x03, 0x80}, false, 6,
         true, true, Off, 60680, 0xFFFFFF},
        {"Music on firmware 1.2", nullptr, LED_MODE_MUSIC, {0x00, 0xFF, 0x00}, false, 6, false, false, On, 35980, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Edits edits;
        if (c.firmware) edits.push_back({"firmware 1.2", c.firmware});
        Board([&](sim::LedControllerState& s) {
            SetChannel(s, 0, c.mode, c.property);
            s.apply = c.applyAll;
        }, edits);
        LedControl = new TKvrLedControl();  // reads the controller
        ClearTrace();
        TNorvikLedPanel* p = LightingPanel();
        EXPECT_EQ(QueuedLedCommands(), 0u) << "showing a channel queues nothing";
        std::istringstream transfers(Transfers());
        for (std::string t; transfers >> t;) EXPECT_EQ(t[0], 'R') << "showing a channel writes " << t;
        EXPECT_EQ(p->cmbStyle->ItemIndex(), c.style);
        EXPECT_EQ(Shown(p->cmbStyle), "shown");
        EXPECT_EQ(Shown(p->trackSpeed), c.speedRow ? "shown" : "hidden");
        EXPECT_EQ(Shown(p->lblSpeed), Shown(p->trackSpeed));
        EXPECT_EQ(Shown(p->trackSaturation), c.saturationRow ? "shown" : "hidden");
        EXPECT_EQ(p->ColorWheel->WheelEnabled && p->ColorWheel->Enabled, c.wheel == On);
        EXPECT_EQ(p->ColorWheel->RgbEnabled, c.wheel != Off);
        if (c.speedRow) {
            EXPECT_EQ(p->trackSpeed->Position(), c.speedBar);
        }
        if (c.saturationRow) {
            EXPECT_EQ(p->trackSaturation->Position(), 0x80);
        }
        EXPECT_EQ(ColorValue(p->ColorWheel->Color) & 0xFFFFFF, c.wheelColour);
        EXPECT_TRUE(p->LedOn);
    }
}

TEST_F(NorvikLedPanelTest, AChannelSwitchedOffShowsOnlyTheButtonAndItsList) {
    Board([](sim::LedControllerState& s) { s.mode[0] = LED_MODE_OFF; });
    TNorvikLedPanel* p = Panel();
    EXPECT_FALSE(p->LedOn);
    for (const TControl* c : std::initializer_list<const TControl*>{p->cmbStyle, p->lblStyle, p->imgDot2, p->trackSpeed,
                                                                    p->trackSaturation})
        EXPECT_EQ(Shown(c), "hidden") << std::string(c->Name.begin(), c->Name.end());
    EXPECT_FALSE(p->cmbStyle->Enabled());
    EXPECT_TRUE(p->cmbChannel->Enabled());
    EXPECT_FALSE(p->ColorWheel->Enabled);
}

TEST_F(NorvikLedPanelTest, AZoneOfAFixedColourTakesNoneFromTheWheel) {
    EditFile("Model/BrackenVelo/Model.xml", {{R"(Name="VRM Heatsink" ChannelId="1")",
                                              R"(Name="VRM Heatsink" ChannelId="1" RGB="0" DefaultColor="0x00FF00")"}});
    Board([](sim::LedControllerState& s) {
        s.channel = 1;
        SetChannel(s, 1, LED_MODE_STATIC, {0xFF, 0, 0});
    });
    TNorvikLedPanel* p = Panel();
    EXPECT_FALSE(p->ColorWheel->Enabled) << "the edited channel's zone is fixed";
    const TPixmap& light = p->Board->HeatSinks[0].Light->Picture()->Graphic()->Pixels();
    int lit = 0;
    for (int y = 0; y < light.Height(); ++y)
        for (int x = 0; x < light.Width(); ++x)
            if (const u32 pixel = light.Pixel(x, y); pixel >> 24) {
                ASSERT_EQ(pixel & 0xFFFFFF, 0x00FF00u) << "the zone shows its default colour";
                ++lit;
            }
    EXPECT_GT(lit, 0);
}

// ---- events ----

TEST_F(NorvikLedPanelTest, TwoStylesWithin200MsGiveOneModeChange) {
    Board();
    TNorvikLedPanel* p = Panel();
    PickItem(p->cmbStyle, 1);  // the drop-down's first report records; the pick counts
    session->Advance(100);
    PickItem(p->cmbStyle, 3);
    EXPECT_EQ(Transfers(), "") << "nothing before the timer";
    session->Advance(100);
    EXPECT_EQ(Transfers(), "W31[00] W30[14] W31[00] R30 R14");
    session->Advance(500);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_CYCLING);
    EXPECT_EQ(Shown(p->trackSpeed), "shown");
    EXPECT_FALSE(p->ColorWheel->WheelEnabled) << "Cycling: the bars only";
    EXPECT_EQ(QueuedLedCommands(), 0u);

    // A report of the index already recorded does nothing.
    ClearTrace();
    ClickControl(*p->cmbStyle, 10, 10);
    ClickControl(*p->cmbStyle, 10, 10);  // closes it again
    session->Advance(300);
    EXPECT_EQ(Transfers(), "");
}

// The choice timer runs from the first pick of a series and no later pick
// starts it again: picks 170 ms apart fall into a period or start one, and
// each period writes the style selected as it ends, an intermediate one too.
TEST_F(NorvikLedPanelTest, EachChoicePeriodWritesTheStyleSelectedAsItEnds) {
    Board();
    TNorvikLedPanel* p = Panel();
    PickItem(p->cmbStyle, 1);  // Breathing at 0 ms starts a period
    session->Advance(170);
    PickItem(p->cmbStyle, 2);  // Strobe at 170 ms falls into it
    session->Advance(30);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_STROBE);
    session->Advance(140);
    PickItem(p->cmbStyle, 3);  // Cycling at 340 ms starts the next
    session->Advance(199);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_STROBE);
    session->Advance(1);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_CYCLING);
}

TEST_F(NorvikLedPanelTest, FromApplyAllToChannel1) {
    Board([](sim::LedControllerState& s) { s.apply = 1; });
    TNorvikLedPanel* p = Panel();
    ASSERT_TRUE(p->ApplyAll);
    EXPECT_EQ(p->cmbChannel->ItemIndex(), 4);
    PickItem(p->cmbChannel, 1);
    session->Advance(200);
    // Apply-all off, channel 1 selected and read, then every channel read back.
    EXPECT_EQ(Transfers(), "W32[00] W30[11] R31 W31[01] W31[01] R30 R11 R32 R31 W31[00] R30 R11 W31[01] R30 R11 W31[02] R30 R11 "
                           "W31[03] R30 R11 R31 W31[01] W31[01] R30 R11");
    EXPECT_FALSE(p->ApplyAll);
    EXPECT_EQ(p->CurrentChannel, 1);
    EXPECT_EQ(p->cmbChannel->ItemIndex(), 1);
    EXPECT_EQ(ControllerState().apply, 0);
    EXPECT_EQ(ControllerState().channel, 1);

    // And back to the apply-all entry: channel 1 drives every channel.
    ClearTrace();
    PickItem(p->cmbChannel, 4);
    session->Advance(200);
    EXPECT_TRUE(p->ApplyAll);
    EXPECT_EQ(p->LockChannel, 1);
    EXPECT_EQ(ControllerState().apply, 1);
}

// The controller comes with a channel selected that the model names
// nowhere (another program chose it): the tab starts on the first listed
// channel, on the controller too, so that the list, the wheel and Apply All
// all act on a channel the window shows.
TEST_F(NorvikLedPanelTest, AStartOnAChannelTheListLacksTakesTheFirstListedChannel) {
    const std::string modelFile = "Model/BrackenVelo/Model.xml";
    WriteFile(modelFile, Edited(ReadFile(modelFile), {{R"(ChannelId="1")", R"(ChannelId="-1")"}}));
    TModelConf::ResetForTesting();
    Board([](sim::LedControllerState& s) {
        SetChannel(s, 0, LED_MODE_STATIC, {0xFF, 0, 0});
        SetChannel(s, 1, LED_MODE_STATIC, {0, 0xFF, 0});
        s.channel = 1;
    });
    TNorvikLedPanel* p = Panel();
    EXPECT_EQ(p->CurrentChannel, 0);
    EXPECT_EQ(p->cmbChannel->ItemIndex(), 0);
    EXPECT_EQ(ControllerState().channel, 0);
    // The wheel shows channel 0's red.
    EXPECT_EQ(p->ColorWheel->Color.Red, 0xFF);
    EXPECT_EQ(p->ColorWheel->Color.Green, 0);

    // Apply All from the list: channel 0's setting lights every channel.
    PickItem(p->cmbChannel, p->cmbChannel->ItemCount() - 1);
    session->Advance(200);
    EXPECT_TRUE(p->ApplyAll);
    EXPECT_EQ(p->LockChannel, 0);
    EXPECT_EQ(ControllerState().apply, 1);
    EXPECT_EQ(ControllerState().channel, 0);
}

TEST_F(NorvikLedPanelTest, AZoneClickSelectsItsChannelAndAnUnknownOneNothing) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 2, LED_MODE_BREATHING, {0, 0xFF, 0, 40}); });
    TNorvikLedPanel* p = Panel();
    ClickControl(*p->Board->HeatSinks[1].Base, 10, 10);  // the chipset heat sink, channel 2
    EXPECT_EQ(p->CurrentChannel, 2);
    EXPECT_EQ(p->cmbChannel->ItemIndex(), 2);
    EXPECT_EQ(p->cmbStyle->ItemIndex(), 1);
    EXPECT_EQ(p->trackSpeed->Position(), 61680 - 257 * 40);
    EXPECT_EQ(ControllerState().channel, 2);
    EXPECT_EQ(QueuedLedCommands(), 0u) << "the bars moved by the panel queue nothing";

    ClearTrace();
    for (int channel : {-1, 4, 255}) p->OnLockLedChannel(channel, L"");
    EXPECT_EQ(Transfers(), "");
    EXPECT_EQ(p->CurrentChannel, 2);
}

TEST_F(NorvikLedPanelTest, OffStoresTheLightingFirstAndOnRestoresIt) {
    Board([](sim::LedControllerState& s) {
        s.channel = 1;
        SetChannel(s, 1, LED_MODE_BREATHING, {0x12, 0x34, 0x56, 77});
    });
    TNorvikLedPanel* p = Panel();
    ClickControl(*p->imgOnOff, 10, 10);
    EXPECT_NE(Settings().find(R"(<Channel Index="1" Mode="0x12" Red="0x12" Green="0x34" Blue="0x56" Speed="77")"),
              std::string::npos)
        << Settings();
    EXPECT_EQ(ControllerState().mode[1], LED_MODE_OFF);
    EXPECT_FALSE(p->LedOn);
    EXPECT_EQ(Shown(p->cmbStyle), "hidden");

    ClickControl(*p->imgOnOff, 10, 10);
    EXPECT_EQ(ControllerState().mode[1], LED_MODE_BREATHING);
    EXPECT_TRUE(p->LedOn);
    EXPECT_EQ(p->cmbStyle->ItemIndex(), 1);
    EXPECT_EQ(QueuedLedCommands(), 0u);
}

TEST_F(NorvikLedPanelTest, OnWithNoLitRecordStoredLightsStatic) {
    EditFile("Conf/Velarin.xml", {{R"(<Channel Index="1" Mode="0x12")", R"(<Channel Index="1" Mode="0x10")"}});
    Board([](sim::LedControllerState& s) {
        s.channel = 1;
        s.mode[1] = LED_MODE_OFF;
    });
    TNorvikLedPanel* p = Panel();
    ASSERT_FALSE(p->LedOn);
    ClickControl(*p->imgOnOff, 10, 10);
    EXPECT_EQ(ControllerState().mode[1], LED_MODE_STATIC);
    EXPECT_TRUE(p->LedOn);
}

TEST_F(NorvikLedPanelTest, AWheelDragPreviewsAtOnceAndTheWorkerSendsTheNewest) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 0, LED_MODE_STATIC, {0xFF, 0, 0}); });
    TNorvikLedPanel* p = Panel();
    TImage* wheelImage = p->ColorWheel->imgColorWheel;
    // Down on the ring's top (hue 90), a move to its left (hue 180), up.
    const TPoint top = At(*wheelImage, 150, 32), left = At(*wheelImage, 32, 150);
    MoveTo(*form, top.X, top.Y);
    Press(*form, top.X, top.Y);
    MoveTo(*form, left.X, left.Y);
    Release(*form, left.X, left.Y);
    const u32 colour = ColorValue(p->ColorWheel->Color) & 0xFFFFFF;
    EXPECT_EQ(colour & 0xFF0000, 0u) << std::hex << colour;
    EXPECT_GE(colour & 0xFFFF, 0xFEFEu) << std::hex << colour << ": cyan";
    EXPECT_EQ(Transfers(), "") << "no transfer on the UI thread";
    EXPECT_EQ(QueuedLedCommands(), 2u) << "the move and the release";

    // The zones of channel 0 (the strips) show it already.
    const TImage* strip = p->Board->Strips[0].Light;
    bool cyan = false;
    for (int x = 0; x < strip->Width() && !cyan; ++x)
        cyan = (strip->Picture()->Graphic()->Pixels().Pixel(x, strip->Height() / 2) & 0xFFFFFF) == colour;
    EXPECT_TRUE(cyan);

    RunWorker(2);
    EXPECT_EQ(PausesOf(100), 2);
    const sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.property[0][0][0], (colour >> 16) & 0xFF);
    EXPECT_EQ(s.property[0][0][1], (colour >> 8) & 0xFF);
    EXPECT_EQ(s.property[0][0][2], colour & 0xFF);
}

u32 Static0(const sim::LedControllerState& s) {
    return static_cast<u32>(s.property[0][0][0] << 16 | s.property[0][0][1] << 8 | s.property[0][0][2]);
}

// Commands queued before the UI wrote the channel's style itself are out of
// date: carried out late they would light a channel switched off, or bring
// back the style just left.
TEST_F(NorvikLedPanelTest, AStyleOrOffChosenAfterADragIsNotUndoneByItsWaitingCommands) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 0, LED_MODE_STATIC, {0xFF, 0, 0}); });
    TNorvikLedPanel* p = Panel();
    const u32 cyan = DragOnRing();
    ClickControl(*p->imgOnOff, 10, 10);
    ASSERT_EQ(ControllerState().mode[0], LED_MODE_OFF);
    RunWorker(3);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_OFF) << "the window shows the channel off";
    EXPECT_EQ(p->Control->GetChannelProperty(0)->Mode, LED_MODE_OFF);
    EXPECT_FALSE(p->LedOn);

    ClickControl(*p->imgOnOff, 10, 10);  // on again: Static, with the colour the drag ended on
    ASSERT_EQ(ControllerState().mode[0], LED_MODE_STATIC);
    EXPECT_EQ(Static0(ControllerState()), cyan);
    const u32 violet = DragOnRing(150, 268);  // the ring's bottom
    ASSERT_NE(violet, cyan);
    PickItem(p->cmbStyle, 1);
    session->Advance(300);
    ASSERT_EQ(ControllerState().mode[0], LED_MODE_BREATHING);
    RunWorker(3);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_BREATHING) << "the style chosen last stays";
    EXPECT_EQ(p->cmbStyle->ItemIndex(), 1);
    EXPECT_EQ(Static0(ControllerState()), violet) << "the drag's colour is kept in Static's register";
}

// The worker's read-back of an older write sets the channel's record back
// to that write's colour while newer ones wait: switching off then stores
// the newest, the colour the window shows.
TEST_F(NorvikLedPanelTest, OffDuringADragStoresTheColourTheDragEndedOn) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 0, LED_MODE_STATIC, {0xFF, 0, 0}); });
    TNorvikLedPanel* p = Panel();
    TImage* wheelImage = p->ColorWheel->imgColorWheel;
    const TPoint top = At(*wheelImage, 150, 32), left = At(*wheelImage, 32, 150), bottom = At(*wheelImage, 150, 268);
    MoveTo(*form, top.X, top.Y);
    Press(*form, top.X, top.Y);
    MoveTo(*form, left.X, left.Y);
    const u32 cyan = ColorValue(p->ColorWheel->Color) & 0xFFFFFF;
    MoveTo(*form, bottom.X, bottom.Y);
    Release(*form, bottom.X, bottom.Y);
    const u32 violet = ColorValue(p->ColorWheel->Color) & 0xFFFFFF;
    ASSERT_NE(cyan, violet);
    RunWorker(1);
    ASSERT_EQ(Static0(ControllerState()), cyan);
    ClickControl(*p->imgOnOff, 10, 10);
    char stored[96];
    std::snprintf(stored, sizeof stored, R"(<Channel Index="0" Mode="0x11" Red="0x%02X" Green="0x%02X" Blue="0x%02X")",
                  violet >> 16, (violet >> 8) & 0xFF, violet & 0xFF);
    EXPECT_NE(Settings().find(stored), std::string::npos) << stored << "\n" << Settings();
    RunWorker(2);
    ClickControl(*p->imgOnOff, 10, 10);
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_STATIC);
    EXPECT_EQ(Static0(ControllerState()), violet);
}

// The window closed right after a drag: the controller ends with the colour
// the window showed and the settings file stores, not one from the middle.
TEST_F(NorvikLedPanelTest, ClosingWithCommandsWaitingSendsTheNewestOfEachChannel) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 0, LED_MODE_STATIC, {0xFF, 0, 0}); });
    Panel();
    const u32 cyan = DragOnRing();
    ASSERT_EQ(QueuedLedCommands(), 2u);
    form.reset();
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_STATIC);
    EXPECT_EQ(Static0(ControllerState()), cyan);
    EXPECT_NE(Settings().find(R"(<Channel Index="0" Mode="0x11" Red="0x00")"), std::string::npos) << Settings();
    EXPECT_EQ(QueuedLedCommands(), 0u);
    EXPECT_EQ(Transfers().find("W11["), Transfers().rfind("W11[")) << "one write for the channel: " << Transfers();
}

// The close is the user's last action: a style picked just before it,
// its 200 ms not over, is written to the controller first and stored.
TEST_F(NorvikLedPanelTest, AStyleChosenRightBeforeTheCloseIsWrittenAndStored) {
    Board();
    TNorvikLedPanel* p = Panel();
    PickItem(p->cmbStyle, 1);  // Breathing
    form.reset();
    EXPECT_EQ(ControllerState().mode[0], LED_MODE_BREATHING);
    EXPECT_NE(Settings().find(R"(<Channel Index="0" Mode="0x12")"), std::string::npos) << Settings();
}

TEST_F(NorvikLedPanelTest, SpeedAndSaturationBarsQueueTheCurrentRecord) {
    Board([](sim::LedControllerState& s) { SetChannel(s, 0, LED_MODE_BREATHING, {0xFF, 0, 0, 100}); });
    TNorvikLedPanel* p = Panel();
    p->trackSpeed->SetPosition(61680);  // as a user's move: the right end
    ASSERT_EQ(QueuedLedCommands(), 1u);
    {
        std::lock_guard<std::mutex> hold(LedCommandQueueLock);
        EXPECT_EQ(LedCommandQueue.back().Property.Speed, 15);
        EXPECT_EQ(LedCommandQueue.back().Method, LCM_WRITE_PROPERTY);
    }
    p->trackSpeed->SetPosition(1);
    EXPECT_EQ(p->Control->GetCurrentProperty()->Speed, 239);
    RunWorker(2);
    EXPECT_EQ(ControllerState().property[0][LED_MODE_BREATHING - LED_MODE_STATIC][3], 239);
}

TEST_F(NorvikLedPanelTest, ReleaseStoresOnlyTheLitChannels) {
    Board([](sim::LedControllerState& s) {
        SetChannel(s, 0, LED_MODE_STROBE, {0x01, 0x02, 0x03, 44});
        s.mode[1] = LED_MODE_OFF;
        SetChannel(s, 2, LED_MODE_STATIC, {0x0A, 0x0B, 0x0C});
        s.mode[3] = LED_MODE_OFF;
    });
    const std::string before = Settings();
    Panel();
    form.reset();
    const std::string after = Settings();
    EXPECT_NE(after.find(R"(<Channel Index="0" Mode="0x13" Red="0x01" Green="0x02" Blue="0x03" Speed="44")"),
              std::string::npos) << after;
    EXPECT_NE(after.find(R"(<Channel Index="2" Mode="0x11" Red="0x0A" Green="0x0B" Blue="0x0C")"), std::string::npos);
    for (const char* kept : {R"(<Channel Index="1" Mode="0x12" Red="0xFF" Green="0x33" Blue="0x66")",
                             R"(<Channel Index="3" Mode="0x11" Red="0xFF" Green="0xFF" Blue="0xFF")"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
}

// Closing stores the lit channels in one write of the settings file, so a
// process killed while it closes has stored all of them or none.
TEST_F(NorvikLedPanelTest, ClosingWritesTheSettingsFileOnce) {
    Board([](sim::LedControllerState& s) {
        for (u8 c = 0; c < 4; ++c) SetChannel(s, c, LED_MODE_STATIC, {u8(0x10 + c), 0x20, 0x30});
    });
    Panel();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Each save creates its temporary file, then renames it over the file;
    // the creations keep the renames apart (equal events in a row merge).
    ASSERT_GE(::inotify_add_watch(watch, PathOf("Conf").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    form.reset();
    int replaced = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            replaced += (e->mask & IN_MOVED_TO) && e->len > 0 && std::string(e->name) == "Velarin.xml";
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(replaced, 1);
    const std::string after = Settings();
    for (int c = 0; c < 4; ++c) {
        const std::string stored =
            "<Channel Index=\"" + std::to_string(c) + "\" Mode=\"0x11\" Red=\"0x1" + std::to_string(c) + "\"";
        EXPECT_NE(after.find(stored), std::string::npos) << stored << "\n" << after;
    }
}

}  // namespace
