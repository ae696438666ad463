// Whatever a user does on the lighting tab, in whatever order and at
// whatever speed, the controller, the window and the settings file end up
// agreeing, each with the newest value of every field the user set (in
// each style: a style keeps its own values on the controller). Each case
// is a sequence of user actions on the simulated board, with the worker's
// passes (on a clock that does not move) between them, so that commands,
// and style and channel choices, are still waiting when the next action
// comes. After the worker has drained, the controller's registers, the LED
// control's table, what the window shows and what closing stores are
// compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmmotherboardpanel.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Frmrgbtrackpanel.h"
#include "app/Ledworker.h"
#include "app/tests/LightingPanelFixture.h"
#include "lighting/Config.h"

using namespace apptest;
using namespace ui::testing;

namespace {

// What the user set last in a mode of a channel; fields not set are the
// controller's own.
struct Values {
    std::optional<u32> colour;  // 0xRRGGBB
    std::optional<u16> speed;
    std::optional<u8> saturation;
};
// What the user set on a channel: its mode, and the values of each mode
// (a mode keeps its own on the controller).
struct Wanted {
    u8 mode = 0;
    std::optional<u8> offFrom;  // the mode it was lit in when switched off
    std::map<u8, Values> byMode;
    Values& Now() { return byMode[mode]; }
};

// Points of the wheel picture: the ring's left, bottom and right, and the
// square's middle row at its right end.
constexpr int kRingLeft[] = {32, 150}, kRingBottom[] = {150, 268}, kRingRight[] = {268, 150};

class LightingAgreementTest;

struct Interleaving {
    const char* name;
    const char* what;
    const char* firmware;
    std::function<void(LightingAgreementTest&)> actions;
};

void PrintTo(const Interleaving& k, std::ostream* out) { *out << k.name; }

class LightingAgreementTest : public LightingPanelTest, public ::testing::WithParamInterface<Interleaving> {
public:
    // The Bracken Velo (firmware as given) with channel 0 selected, apply
    // off, and each channel's mode and property block as `change` leaves
    // them (before: every channel Static white, but channel 0 in Breathing
    // red with a blue in its Static register, so that a drag on the ring
    // changes its colour in either mode).
    void Start(const char* firmware = "firmware 1.2",
               const std::function<void(sim::LedControllerState&)>& change = nullptr) {
        MakeLightingBoard("bracken-velo", {{"firmware 1.2", firmware}}, [&](sim::LedControllerState& s) {
            s.channel = 0;
            s.apply = 0;
            for (u8 c = 0; c < 4; ++c) SetChannel(s, c, LED_MODE_STATIC, {0xFF, 0xFF, 0xFF});
            SetChannel(s, 0, LED_MODE_STATIC, {0x00, 0x80, 0xFF});
            SetChannel(s, 0, LED_MODE_BREATHING, {0xFF, 0, 0, 100});
            SetChannel(s, 2, LED_MODE_WAVE, {30});
            if (change) change(s);
        });
        p = LightingPanel();
        for (int c = 0; c < 4; ++c) wanted[c].mode = Record(c).Mode;
    }

    // ---- what a user does ----
    void Ring(const int (&point)[2]) { Edited().Now().colour = DragOnRing(point[0], point[1]); }
    void Speed(int position) {
        p->trackSpeed->SetPosition(position);  // as a user's move
        Edited().Now().speed = SpeedFromBar(position, Edited().mode);
    }
    void Saturation(int position) {
        p->trackSaturation->SetPosition(position);
        Edited().Now().saturation = static_cast<u8>(position);
    }
    // The speed bar, focused, moved a page to the left by a key.
    void SpeedKey() {
        form->SetActiveControl(p->trackSpeed);
        Key(*form, VK_NEXT);
        Edited().Now().speed = SpeedFromBar(p->trackSpeed->Position(), Edited().mode);
    }
    // An RGB bar pressed and released at a value: the bars' colour.
    void Bar(TSmoothTrackBar* TRgbTrackPanel::*bar, int value) {
        TSmoothTrackBar* b = p->ColorWheel->RgbTrackPanel->*bar;
        ClickControl(*b, b->Width() / 2, b->PixelOf(value));
        const TRgbTrackPanel& bars = *p->ColorWheel->RgbTrackPanel;
        Edited().Now().colour = static_cast<u32>(bars.trackRed->Position() << 16 | bars.trackGreen->Position() << 8 |
                                                 bars.trackBlue->Position());
    }
    // A click on the wheel inside the ring, above the square: neither.
    void BesideTheRing() { ClickControl(*p->ColorWheel->imgColorWheel, 150, 60); }
    // A style from the list, and the 200 ms its choice waits (or not: the
    // next action follows at once); the new mode shows its own values.
    void Style(int item, bool wait = true) {
        PickItem(p->cmbStyle, item);
        if (wait) session->Advance(200);
        Edited().mode = static_cast<u8>(LED_MODE_STATIC + item);
    }
    static constexpr bool AtOnce = false;
    // A click on the zone of the channel on the board picture.
    void Zone(int channel) {
        const TMotherboardPanel::TZone zone = p->Board->ZoneOfChannel(channel);
        ASSERT_NE(zone.Kind, TMotherboardPanel::TZoneKind::None);
        TImage* image = zone.Kind == TMotherboardPanel::TZoneKind::HeatSink ? p->Board->HeatSinks[zone.Index].Base
                                                                             : p->Board->Strips[StripOf(zone)].Connector;
        if (p->Board->Locked) ClickControl(*image, 5, 5);  // a click on a locked board frees it first
        ClickControl(*image, 5, 5);
        ASSERT_EQ(p->CurrentChannel, channel);
    }
    // An entry of the channel list (the last one applies to all).
    void List(int entry, bool wait = true) {
        PickItem(p->cmbChannel, entry);
        if (wait) session->Advance(200);
    }
    void ApplyAll() { List(p->cmbChannel->ItemCount() - 1); }
    void OnOff() {
        Wanted& w = Edited();
        ClickControl(*p->imgOnOff, 10, 10);
        if (w.mode != LED_MODE_OFF) {
            w.offFrom = w.mode;
            w.mode = LED_MODE_OFF;
        } else {
            // The stored style comes back (for a channel off from the start,
            // the one the settings held).
            w.mode = w.offFrom ? *w.offFrom : Record(p->EditedChannel()).Mode;
        }
    }
    void Worker(int passes) { RunWorker(passes); }
    Wanted& Edited() { return wanted[p->EditedChannel()]; }

    // The strip of a strip zone; the first one for the group of strips.
    static int StripOf(const TMotherboardPanel::TZone& zone) {
        return zone.Kind == TMotherboardPanel::TZoneKind::Group ? 0 : zone.Index;
    }

    // ---- what is compared ----
    _KVR_LED_PROPERTY Record(int channel) { return *p->Control->GetChannelProperty(static_cast<u8>(channel)); }

    static u32 ColourOf(const _KVR_LED_PROPERTY& r) { return static_cast<u32>(r.Red << 16 | r.Green << 8 | r.Blue); }

    // The colour the lights of a zone are drawn in (its first opaque pixel).
    u32 ZoneColour(int channel) {
        const TMotherboardPanel::TZone zone = p->Board->ZoneOfChannel(channel);
        const TImage* light = zone.Kind == TMotherboardPanel::TZoneKind::HeatSink ? p->Board->HeatSinks[zone.Index].Light
                                                                                  : p->Board->Strips[StripOf(zone)].Light;
        const TPixmap& pixels = light->Picture()->Graphic()->Pixels();
        for (int y = 0; y < pixels.Height(); ++y)
            for (int x = 0; x < pixels.Width(); ++x)
                if ((pixels.Pixel(x, y) >> 24) == 0xFF) return pixels.Pixel(x, y) & 0xFFFFFF;
        return 0xFFFFFFFF;
    }

    // Drains the worker, then checks that everything agrees and holds the
    // newest values; finally closes the window and checks what it stored.
    void ExpectAgreement() {
        for (int pass = 0; QueuedLedCommands() > 0 && pass < 50; ++pass) RunWorker(1);
        ASSERT_EQ(QueuedLedCommands(), 0u);
        session->Advance(300);  // refreshes the worker posted

        const sim::LedControllerState s = ControllerState();
        TKvrLedControl* control = p->Control;
        const int edited = p->EditedChannel();
        EXPECT_EQ(control->CurrentChannel, edited) << "the LED control is on the channel the window edits";
        EXPECT_EQ(s.channel, edited) << "the controller has the channel the window edits selected";
        EXPECT_EQ(s.apply, p->ApplyAll ? 1 : 0);
        EXPECT_EQ(control->ApplyAll, p->ApplyAll);

        _KVR_LED_PROPERTY shown[4];
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const _KVR_LED_PROPERTY r = shown[c] = Record(c);
            // The controller holds the record.
            EXPECT_EQ(s.mode[c], r.Mode);
            if (r.Mode > LED_MODE_OFF) {
                u8 bytes[4] = {};
                const u8 length = LedPropertyBytes(r, control->GetVersion(), bytes);
                for (u8 i = 0; i < length; ++i)
                    EXPECT_EQ(s.property[c][r.Mode - LED_MODE_STATIC][i], bytes[i]) << "property byte " << int(i);
            }
            // The record holds what the user set last, in the mode set last.
            Wanted& w = wanted[c];
            EXPECT_EQ(int(r.Mode), int(w.mode));
            ExpectValues(r, w.Now(), "the record");
            // Every other mode keeps on the controller what the user set in it.
            for (const auto& [mode, values] : w.byMode) {
                if (mode == r.Mode || mode <= LED_MODE_OFF) continue;
                SCOPED_TRACE("mode " + Hex(mode) + " on the controller");
                _KVR_LED_PROPERTY kept{mode, static_cast<u8>(c), 0, 0, 0, 0, 0};
                Fill(kept, values);  // fields its register does not carry stay as wanted
                LedPropertyFromBytes(kept, mode, control->GetVersion(), s.property[c][mode - LED_MODE_STATIC]);
                ExpectValues(kept, values, "the register");
            }
        }

        // The window: the edited channel's style, bars and wheel, and every zone.
        const _KVR_LED_PROPERTY& e = shown[edited];
        if (e.Mode > LED_MODE_OFF) {
            EXPECT_EQ(p->cmbStyle->ItemIndex(), e.Mode - LED_MODE_STATIC);
            if (p->trackSpeed->Visible()) {
                // The bar stays where the user put it: it stands for the speed.
                EXPECT_EQ(SpeedFromBar(p->trackSpeed->Position(), e.Mode), e.Speed);
            }
            if (p->trackSaturation->Visible()) {
                EXPECT_EQ(p->trackSaturation->Position(), e.Saturation);
            }
            if (p->ColorWheel->WheelEnabled && p->ColorWheel->Enabled) {
                // The wheel shows the colour of its markers' pixels: within rounding.
                const u32 wheel = ColorValue(p->ColorWheel->Color) & 0xFFFFFF;
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int((wheel >> shift) & 0xFF), int((ColourOf(e) >> shift) & 0xFF), 4)
                        << std::hex << wheel << " " << ColourOf(e);
            }
        }
        EXPECT_EQ(p->LedOn, e.Mode != LED_MODE_OFF);
        for (int c = 0; c < 4; ++c) {
            u8 red = 0, green = 0, blue = 0;
            ASSERT_TRUE(control->GetColor(&shown[p->ApplyAll ? edited : c], &red, &green, &blue));
            EXPECT_EQ(ZoneColour(c), static_cast<u32>(red << 16 | green << 8 | blue)) << std::hex << "zone of channel " << c;
        }

        // Closing stores each lit channel as the controller has it.
        ClearTrace();
        form.reset();
        lighting = nullptr;
        EXPECT_EQ(Transfers(), "") << "nothing was left to send";
        TConfig::ResetForTesting();
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("stored channel " + std::to_string(c));
            const _KVR_LED_PROPERTY stored = *TConfig::Instance()->GetLedProperty(static_cast<u8>(c));
            if (shown[c].Mode == LED_MODE_OFF) {
                // What switching off stored: the style it was lit in.
                if (wanted[c].offFrom) {
                    EXPECT_EQ(int(stored.Mode), int(*wanted[c].offFrom));
                }
                continue;
            }
            EXPECT_EQ(stored.Mode, shown[c].Mode);
            EXPECT_EQ(ColourOf(stored), ColourOf(shown[c]));
            EXPECT_EQ(stored.Speed, shown[c].Speed);
            EXPECT_EQ(stored.Saturation, shown[c].Saturation);
        }
    }

    static std::string Hex(u8 value) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", value);
        return text;
    }
    static void Fill(_KVR_LED_PROPERTY& r, const Values& v) {
        if (v.colour) {
            r.Red = static_cast<u8>(*v.colour >> 16);
            r.Green = static_cast<u8>(*v.colour >> 8);
            r.Blue = static_cast<u8>(*v.colour);
        }
        if (v.speed) r.Speed = *v.speed;
        if (v.saturation) r.Saturation = *v.saturation;
    }
    static void ExpectValues(const _KVR_LED_PROPERTY& r, const Values& v, const char* where) {
        EXPECT_EQ(ColourOf(r), v.colour.value_or(ColourOf(r))) << where << std::hex << " " << ColourOf(r);
        EXPECT_EQ(r.Speed, v.speed.value_or(r.Speed)) << where;
        EXPECT_EQ(r.Saturation, v.saturation.value_or(r.Saturation)) << where;
    }

    TNorvikLedPanel* p = nullptr;
    Wanted wanted[4];
};

TEST_P(LightingAgreementTest, EndsInAgreement) {
    const Interleaving& k = GetParam();
    SCOPED_TRACE(k.what);
    Start(k.firmware);
    k.actions(*this);
    ExpectAgreement();
}

using T = LightingAgreementTest;
const Interleaving kInterleavings[] = {
    {"SpeedThenRingWhileTheSpeedWaits", "speed to the right end, then a ring click while the speed waits", "firmware 1.2",
     [](T& t) {
         t.Speed(30000);
         t.Speed(45000);
         t.Speed(61680);
         t.Worker(1);  // the first speed is read back
         t.Ring(kRingLeft);
     }},
    {"ColourAColourBThenSpeed", "colour A, colour B, then a speed move", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingLeft);
         t.Worker(1);
         t.Ring(kRingBottom);
         t.Worker(1);
         t.Speed(20000);
     }},
    {"DragZoneThenApplyAll", "a drag on channel 0, the chipset zone at once, then Apply All", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingLeft);
         t.Zone(2);
         t.Worker(1);
         t.ApplyAll();
     }},
    {"DragsOnAnotherChannelOutnumberTheQueue", "a drag on channel 0, then drags on channel 2 that outnumber the queue", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingBottom);
         t.Zone(2);
         t.Style(0);  // Static on channel 2, so the wheel takes colours
         t.Ring(kRingLeft);
         t.Ring(kRingRight);
         t.Ring(kRingBottom);
         t.Ring(kRingLeft);
     }},
    {"ColourStyleSpeed", "a colour, another style, then the speed", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingLeft);
         t.Style(2);  // Strobe
         t.Speed(50000);
         t.Worker(1);
     }},
    {"StyleAndBackWhileAColourWaits", "a style and back while a colour waits", "firmware 1.2",
     [](T& t) {
         t.Style(0);  // Static
         t.Ring(kRingRight);
         t.Style(1);  // Breathing
         t.Style(0);  // and Static again: the waiting colour is Static's
     }},
    {"SpeedABAWithZoneClicks", "speed A, B and A again with zone clicks between the passes", "firmware 1.2",
     [](T& t) {
         t.Speed(40000);
         t.Speed(20000);
         t.Speed(40000);
         t.Worker(1);
         t.Zone(1);
         t.Zone(0);
         t.Worker(1);
         t.Zone(1);
         t.Zone(0);
     }},
    {"ApplyAllDragThenChannel1", "Apply All, a drag, then back to channel 1 with the drag waiting", "firmware 1.2",
     [](T& t) {
         t.ApplyAll();
         t.Ring(kRingLeft);
         t.Worker(1);
         t.Ring(kRingBottom);
         t.List(1);
     }},
    {"OffAndOnWithADragWaiting", "off and on again with a drag waiting", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingRight);
         t.OnOff();
         t.Worker(1);
         t.OnOff();
         t.Speed(10000);
     }},
    {"OldMusicSpeedAndSaturation", "Music on older firmware: speed and saturation between passes", "firmware 0.13",
     [](T& t) {
         t.Style(6);  // Music
         t.Saturation(40);
         t.Speed(60000);
         t.Worker(1);
         t.Saturation(200);
         t.Zone(1);
         t.Zone(0);
         t.Speed(61000);
     }},
    {"TwoChannelsInTurn", "two channels edited in turn, each with commands waiting", "firmware 1.2",
     [](T& t) {
         t.Ring(kRingLeft);
         t.Speed(25000);
         t.Zone(1);  // channel 1, Static
         t.Ring(kRingBottom);
         t.Worker(2);
         t.Zone(0);
         t.Speed(55000);
         t.Zone(1);
         t.Ring(kRingRight);
     }},
    // A choice waiting on its timer is carried out before the next action.
    {"StyleThenOffAtOnce", "Breathing on a Static channel, then off within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.Zone(1);  // Static
         t.Style(1, T::AtOnce);
         t.OnOff();
     }},
    {"StyleThenOffAndOnAtOnce", "a style, then off and on again within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.Style(2, T::AtOnce);  // Strobe
         t.OnOff();
         t.OnOff();
     }},
    {"StyleThenZoneAtOnce", "a style, then another channel's zone within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.Style(2, T::AtOnce);
         t.Zone(1);
     }},
    {"StyleThenColourAtOnce", "a style, then a colour within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.Style(0, T::AtOnce);  // Static, from Breathing
         t.Ring(kRingLeft);
     }},
    {"StyleThenASpeedKeyAtOnce", "a style, then a key on the speed bar within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.Style(2, T::AtOnce);  // Strobe
         t.SpeedKey();
     }},
    {"ChannelThenStyleAtOnce", "a channel from the list, then a style within the 200 ms", "firmware 1.2",
     [](T& t) {
         t.List(1, T::AtOnce);  // channel 1, Static
         t.Style(2, T::AtOnce);
         t.Ring(kRingBottom);
     }},
    {"GreenBarThenAClickBesideTheRing", "FF94FF from the bars, then a click neither on the ring nor in the square",
     "firmware 1.2",
     [](T& t) {
         t.Bar(&TRgbTrackPanel::trackGreen, 0x94);
         t.Bar(&TRgbTrackPanel::trackBlue, 0xFF);
         t.BesideTheRing();
     }},
    {"DragsInTwoStylesOutnumberTheQueue", "a drag in Static, two in Breathing, and back to Static", "firmware 1.2",
     [](T& t) {
         t.Style(0);
         t.Ring(kRingLeft);
         t.Style(1);
         t.Ring(kRingBottom);
         t.Ring(kRingRight);
         t.Style(0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Interleavings, LightingAgreementTest, ::testing::ValuesIn(kInterleavings),
                         [](const ::testing::TestParamInfo<Interleaving>& info) { return std::string(info.param.name); });

}  // namespace
