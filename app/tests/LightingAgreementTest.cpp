// Whatever a user does on the lighting tab, in whatever order and at
// whatever speed, the controller, the window and the settings file end up
// agreeing, each with the newest value of every field the user set. Each
// case is a sequence of user actions on the simulated board, with the
// worker's passes (on a clock that does not move) between them, so that
// commands are still waiting when the next action comes. After the worker
// has drained, the controller's registers, the LED control's table, what
// the window shows and what closing stores are compared.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmmotherboardpanel.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Ledworker.h"
#include "app/tests/LightingPanelFixture.h"
#include "lighting/Config.h"

using namespace apptest;
using namespace ui::testing;

namespace {

// What the user set last on a channel; fields not set are the controller's own.
struct Wanted {
    std::optional<u8> mode;
    std::optional<u32> colour;  // 0xRRGGBB
    std::optional<u16> speed;
    std::optional<u8> saturation;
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
    // them (all Static white before).
    void Start(const char* firmware = "firmware 1.2",
               const std::function<void(sim::LedControllerState&)>& change = nullptr) {
        MakeLightingBoard("bracken-velo", {{"firmware 1.2", firmware}}, [&](sim::LedControllerState& s) {
            s.channel = 0;
            s.apply = 0;
            for (u8 c = 0; c < 4; ++c) SetChannel(s, c, LED_MODE_STATIC, {0xFF, 0xFF, 0xFF});
            SetChannel(s, 0, LED_MODE_BREATHING, {0xFF, 0, 0, 100});
            SetChannel(s, 2, LED_MODE_WAVE, {30});
            if (change) change(s);
        });
        p = LightingPanel();
    }

    // ---- what a user does ----
    void Ring(const int (&point)[2]) { wanted[p->EditedChannel()].colour = DragOnRing(point[0], point[1]); }
    void Speed(int position) {
        p->trackSpeed->SetPosition(position);  // as a user's move
        wanted[p->EditedChannel()].speed = SpeedFromBar(position, Record(p->EditedChannel()).Mode);
    }
    void Saturation(int position) {
        p->trackSaturation->SetPosition(position);
        wanted[p->EditedChannel()].saturation = static_cast<u8>(position);
    }
    // A style from the list; the new mode shows its own stored values.
    void Style(int item) {
        PickItem(p->cmbStyle, item);
        session->Advance(200);
        wanted[p->EditedChannel()] = Wanted{};
        wanted[p->EditedChannel()].mode = static_cast<u8>(LED_MODE_STATIC + item);
    }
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
    void List(int entry) {
        PickItem(p->cmbChannel, entry);
        session->Advance(200);
    }
    void ApplyAll() { List(p->cmbChannel->ItemCount() - 1); }
    void OnOff() {
        const int channel = p->EditedChannel();
        const bool wasOn = p->LedOn;
        ClickControl(*p->imgOnOff, 10, 10);
        if (wasOn) wanted[channel].mode = LED_MODE_OFF;
        else wanted[channel].mode.reset();  // the stored style comes back
    }
    void Worker(int passes) { RunWorker(passes); }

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
            // The record holds what the user set last.
            const Wanted& w = wanted[c];
            EXPECT_EQ(r.Mode, w.mode.value_or(r.Mode));
            EXPECT_EQ(ColourOf(r), w.colour.value_or(ColourOf(r))) << std::hex << ColourOf(r);
            EXPECT_EQ(r.Speed, w.speed.value_or(r.Speed));
            EXPECT_EQ(r.Saturation, w.saturation.value_or(r.Saturation));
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
            if (shown[c].Mode == LED_MODE_OFF) continue;
            SCOPED_TRACE("stored channel " + std::to_string(c));
            const _KVR_LED_PROPERTY stored = *TConfig::Instance()->GetLedProperty(static_cast<u8>(c));
            EXPECT_EQ(stored.Mode, shown[c].Mode);
            EXPECT_EQ(ColourOf(stored), ColourOf(shown[c]));
            EXPECT_EQ(stored.Speed, shown[c].Speed);
            EXPECT_EQ(stored.Saturation, shown[c].Saturation);
        }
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
};

INSTANTIATE_TEST_SUITE_P(Interleavings, LightingAgreementTest, ::testing::ValuesIn(kInterleavings),
                         [](const ::testing::TestParamInfo<Interleaving>& info) { return std::string(info.param.name); });

}  // namespace
