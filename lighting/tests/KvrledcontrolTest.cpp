// The channel lighting model against the simulated LED controller: the
// register sequences of each operation as the bus carried them, what the
// channel table holds after failures, and the two Music layouts.
#include "lighting/Kvrledcontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "lighting/tests/LedControlFixture.h"
#include "sim/Device.h"
#include "sim/Machine.h"

namespace lightingtest {
namespace {

// Field by field: the record has a padding byte.
bool Same(const _KVR_LED_PROPERTY& a, const _KVR_LED_PROPERTY& b) {
    return a.Mode == b.Mode && a.Index == b.Index && a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue &&
           a.Speed == b.Speed && a.Saturation == b.Saturation;
}

// The arguments go in record order: mode, channel index, colour, then speed and saturation, which
// default to 0.
_KVR_LED_PROPERTY Record(u8 mode, u8 index, u8 red, u8 green, u8 blue, u16 speed = 0, u8 saturation = 0) {
    return _KVR_LED_PROPERTY{mode, index, red, green, blue, speed, saturation};
}

class KvrLedControlTest : public LedControlFixture {
protected:
    void SetUp() override {
        LedControlFixture::SetUp();
        MakeLedBoard();
        SetLighting();
    }
    void TearDown() override {
        // The control is destroyed before the fixture's teardown, while the simulated machine it
        // talks to still exists.
        control.reset();
        LedControlFixture::TearDown();
    }

    TKvrLedControl& Make() {
        // Replaces any earlier object. Construction itself reads the controller, which is why
        // tests clear the trace before or after Make on purpose.
        control = std::make_unique<TKvrLedControl>();
        return *control;
    }
    // The table as the tests compare it.
    std::vector<_KVR_LED_PROPERTY> Table() const {
        // Copies all nv51::ChannelCount records, so before and after snapshots can be compared
        // after later calls change the table.
        return {control->Channels, control->Channels + nv51::ChannelCount};
    }

    std::unique_ptr<TKvrLedControl> control;
};

TEST_F(KvrLedControlTest, ConstructionReadsEveryChannelAndSelectsTheSelectedOneAgain) {
    // Clearing first leaves only the construction's transfers in the trace.
    machine->ClearTrace();
    TKvrLedControl& c = Make();
    // Two version reads, the apply flag, and the selected channel come first. Then each channel is
    // selected and its mode read, followed by the register for that mode; channel 2 is Off and
    // reads none. It ends by reselecting channel 1: read the selection, write it twice, read the
    // mode and its register.
    EXPECT_EQ(Transfers(),
              "R00 R00 R32 R31 W31[00] R30 R11 W31[01] R30 R12 W31[02] R30 W31[03] R30 R17 "
              "R31 W31[01] W31[01] R30 R12");
    EXPECT_TRUE(c.IsSupported());
    EXPECT_EQ(c.GetVersion(), 0x0102);
    EXPECT_EQ(c.CurrentChannel, 1);
    EXPECT_FALSE(c.ApplyAll);
    // Fields a register does not carry keep the 0xFF bytes the read began with.
    EXPECT_TRUE(Same(c.Channels[0], Record(LED_MODE_STATIC, 0, 0x22, 0xD3, 0xEE, 0xFFFF, 0xFF)));
    EXPECT_TRUE(Same(c.Channels[1], Record(LED_MODE_BREATHING, 1, 0xFF, 0x33, 0x66, 5, 0xFF)));
    EXPECT_TRUE(Same(c.Channels[2], Record(LED_MODE_OFF, 2, 0xFF, 0xFF, 0xFF, 0xFFFF, 0xFF)));
    EXPECT_TRUE(Same(c.Channels[3], Record(LED_MODE_MUSIC, 3, 0x34, 0x12, 0x40, 0xFFFF, 0xFF)));
    EXPECT_EQ(c.GetCurrentProperty(), &c.Channels[1]);
    // 258 is 0x0102 in decimal, so the log shows both forms of the same version word.
    EXPECT_NE(Log().find("NV51 ... [NV51 Version: 1.2(258]"), std::string::npos) << Log();
}

TEST_F(KvrLedControlTest, WithApplyAllTheSelectedChannelsModeIsWrittenAgain) {
    SetLighting(true);
    machine->ClearTrace();
    TKvrLedControl& c = Make();
    EXPECT_TRUE(c.ApplyAll);
    // The reads leave channel 3 selected: selecting 1 again rewrites its
    // mode, and ReadAll writes it once more.
    EXPECT_EQ(Transfers(),
              "R00 R00 R32 R31 W31[00] R30 R11 W31[01] R30 R12 W31[02] R30 W31[03] R30 R17 "
              "R31 W31[01] W30[12] W31[01] R30 R12 W30[12]");
    machine->ClearTrace();
    EXPECT_TRUE(c.SelectChannel(&c.Channels[1]));  // already selected: no mode write
    // With apply-all already on, selecting the channel that is already current adds no W30 mode
    // write.
    EXPECT_EQ(Transfers(), "R31 W31[01] W31[01] R30 R12");
}

TEST_F(KvrLedControlTest, EachOperationSendsItsRegisterSequence) {
    struct Case {
        const char* what;
        std::function<bool(TKvrLedControl&)> run;
        const char* transfers;
        bool applyAll = false;  // the controller's apply flag at the start
    };
    // The property is captured by value, so each case carries its own command record.
    auto apply = [](i32 method, _KVR_LED_PROPERTY p, u8 applyAll = 0) {
        return [=](TKvrLedControl& c) {
            TLedControlMethod m{p, applyAll, method};
            return c.Apply(&m);
        };
    };
    const Case cases[] = {
        {"ReadAll", [](TKvrLedControl& c) { return c.ReadAll(); },
         "R32 R31 W31[00] R30 R11 W31[01] R30 R12 W31[02] R30 W31[03] R30 R17 R31 W31[01] W31[01] R30 R12"},
        {"SelectChannel", [](TKvrLedControl& c) { return c.SelectChannel(&c.Channels[2]); },
         "R31 W31[02] W31[02] R30"},
        // Operations on a channel other than the current one (1) select
        // the current channel again when they end.
        {"SetMode", [](TKvrLedControl& c) {
             // The table entry is edited in place and then passed, the way the window changes a
             // channel.
             c.Channels[0].Mode = LED_MODE_BREATHING;
             return c.SetMode(&c.Channels[0]);
         },
         "W31[00] W30[12] W31[00] R30 R12 W31[01]"},
        {"WriteProperty", [](TKvrLedControl& c) {
             // In the trace, the Cycling register carries the three colour bytes and then the low
             // byte of speed 0x1234, so the fourth byte is 34.
             _KVR_LED_PROPERTY p = Record(LED_MODE_CYCLING, 2, 1, 2, 3, 0x1234);
             return c.WriteProperty(&p);
         },
         "W31[02] W14[01,02,03,34] W31[01]"},
        {"ReadChannel", [](TKvrLedControl& c) { return c.ReadChannel(3, &c.Channels[3]); }, "W31[03] R30 R17 W31[01]"},
        {"SetApplyAll on", [](TKvrLedControl& c) { return c.SetApplyAll(true); }, "W32[01] W30[12]"},
        {"SetChannelApply", [](TKvrLedControl& c) { return c.SetChannelApply(3, 1); }, "W31[03] W32[01] W30[17]"},
        // The property goes to its own channel (selected first), then the
        // mode, then the read-back.
        {"Apply write property", apply(LCM_WRITE_PROPERTY, Record(LED_MODE_STATIC, 0, 1, 2, 3)),
         "W31[00] W11[01,02,03] W31[00] W30[11] W31[00] R30 R11 W31[01]"},
        {"Apply select channel", apply(LCM_SELECT_CHANNEL, Record(LED_MODE_MUSIC, 3, 0, 0, 0)),
         "R31 W31[03] W31[03] R30 R17"},
        {"Apply set mode", apply(LCM_SET_MODE, Record(LED_MODE_WAVE, 2, 0, 0, 0)),
         "W31[02] W30[18] W31[02] R30 R18 W31[01]"},
        {"Apply channel and apply-all", apply(LCM_SET_CHANNEL_APPLY, Record(LED_MODE_WAVE, 2, 0, 0, 0), 1),
         "W31[02] W32[01] W30[10]"},
        // With apply-all on, the return to the current channel (1, in
        // Breathing) writes its mode again, as every change of the
        // selection does then.
        {"SetMode with apply-all", [](TKvrLedControl& c) {
             c.Channels[0].Mode = LED_MODE_STROBE;
             return c.SetMode(&c.Channels[0]);
         },
         "W31[00] W30[13] W31[00] R30 R13 W31[01] W30[12]", true},
        {"Apply write property with apply-all", apply(LCM_WRITE_PROPERTY, Record(LED_MODE_STATIC, 0, 1, 2, 3)),
         "W31[00] W11[01,02,03] W31[00] W30[11] W31[00] R30 R11 W31[01] W30[12]", true},
        {"ReadChannel with apply-all", [](TKvrLedControl& c) { return c.ReadChannel(3, &c.Channels[3]); },
         "W31[03] R30 R17 W31[01] W30[12]", true},
    };
    // Each case gets fresh lighting settings and a new object, and the trace is cleared after
    // construction so only the operation is compared.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The case's applyAll field sets the controller's apply flag before the object reads it.
        SetLighting(k.applyAll);
        TKvrLedControl& c = Make();
        machine->ClearTrace();
        EXPECT_TRUE(k.run(c));
        EXPECT_EQ(Transfers(), k.transfers);
    }
}

TEST_F(KvrLedControlTest, APropertyLandsOnItsOwnChannelWhicheverIsSelected) {
    TKvrLedControl& c = Make();
    ASSERT_TRUE(c.SelectChannel(&c.Channels[3]));  // the user is on channel 3
    _KVR_LED_PROPERTY p = Record(LED_MODE_STATIC, 0, 0x0A, 0x0B, 0x0C);
    TLedControlMethod command{p, 0, LCM_WRITE_PROPERTY};
    ASSERT_TRUE(c.Apply(&command));
    // The controller must stay on channel 3 with Music, with its property still white, while
    // channel 0 holds the new colour.
    const sim::LedControllerState s = ControllerState();
    const u8 zero[] = {0x0A, 0x0B, 0x0C};
    const u8 white[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(s.property[0][0], zero, 3), 0);
    EXPECT_EQ(std::memcmp(s.property[3][0], white, 3), 0);
    EXPECT_EQ(s.mode[3], LED_MODE_MUSIC);
    // Speed and saturation come from the command record (both 0), not from the earlier read.
    EXPECT_TRUE(Same(c.Channels[0], Record(LED_MODE_STATIC, 0, 0x0A, 0x0B, 0x0C, 0, 0)));
}

TEST_F(KvrLedControlTest, AFailedTransferIsPassedUpAndTheTableKeepsItsLastGoodRecord) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::function<bool(TKvrLedControl&)> run;
    };
    auto setBreathing = [](TKvrLedControl& c) {
        _KVR_LED_PROPERTY p = c.Channels[0];
        p.Mode = LED_MODE_BREATHING;
        return c.SetMode(&p);
    };
    // Each case pairs a fault injected after construction with an operation that must then return
    // false.
    const Case cases[] = {
        {"property read unanswered", [&] { ControllerFault(sim::LED_FAULT_NO_ANSWER, CMD_LED_BREATHING_PROPERTY); },
         setBreathing},
        {"mode read of two bytes", [&] { ControllerFault(sim::LED_FAULT_WRONG_COUNT, CMD_LED_MODE, 2); }, setBreathing},
        {"mode read of none", [&] { ControllerFault(sim::LED_FAULT_WRONG_COUNT, CMD_LED_MODE, 0); },
         [](TKvrLedControl& c) { return c.ReadAll(); }},
        {"controller gone", [&] { BusSilent(); }, [](TKvrLedControl& c) { return c.ReadAll(); }},
        {"controller gone, select", [&] { BusSilent(); },
         [](TKvrLedControl& c) { return c.SelectChannel(&c.Channels[2]); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Faults from the previous case are cleared first, so construction succeeds and the before
        // snapshot is good.
        machine->ClearFaults();
        SetLighting();
        TKvrLedControl& c = Make();
        // The snapshot is taken after construction but before the fault, so it holds the last good
        // records.
        const std::vector<_KVR_LED_PROPERTY> before = Table();
        k.fault();
        EXPECT_FALSE(k.run(c));
        const std::vector<_KVR_LED_PROPERTY> after = Table();
        for (u8 i = 0; i < nv51::ChannelCount; ++i) EXPECT_TRUE(Same(after[i], before[i])) << "channel " << int(i);
    }
}

TEST_F(KvrLedControlTest, TheTableHoldsWhatTheControllerReportsNotWhatWasAskedFor) {
    TKvrLedControl& c = Make();
    // Mode writes are ignored, so the read-back returns the controller's existing mode rather than
    // Wave.
    ControllerFault(sim::LED_FAULT_IGNORE_WRITES, CMD_LED_MODE);
    c.Channels[2].Mode = LED_MODE_WAVE;  // as the UI edits it
    EXPECT_TRUE(c.SetMode(&c.Channels[2]));
    // The UI edit is overwritten by what was read back, so the table matches the controller.
    EXPECT_EQ(c.Channels[2].Mode, LED_MODE_OFF);
}

TEST_F(KvrLedControlTest, ApplyCopiesIntoTheTableOnlyWhatWasReadBack) {
    TKvrLedControl& c = Make();
    const std::vector<_KVR_LED_PROPERTY> before = Table();
    // Method 5 is not one of the commands Apply handles, and it must return false.
    TLedControlMethod unknown{Record(LED_MODE_STATIC, 1, 9, 9, 9), 0, 5};
    EXPECT_FALSE(c.Apply(&unknown));
    TLedControlMethod channelApply{Record(LED_MODE_STATIC, 1, 9, 9, 9), 1, LCM_SET_CHANNEL_APPLY};
    // SetChannelApply succeeds but reads nothing back, so the table stays as it was.
    EXPECT_TRUE(c.Apply(&channelApply));
    // From here on, mode reads return no bytes, so the write goes out but its read-back fails.
    ControllerFault(sim::LED_FAULT_WRONG_COUNT, CMD_LED_MODE, 0);
    TLedControlMethod write{Record(LED_MODE_STATIC, 0, 9, 9, 9), 0, LCM_WRITE_PROPERTY};
    EXPECT_FALSE(c.Apply(&write));  // written, but not read back
    const std::vector<_KVR_LED_PROPERTY> after = Table();
    for (u8 i = 0; i < nv51::ChannelCount; ++i) EXPECT_TRUE(Same(after[i], before[i])) << "channel " << int(i);
}

TEST_F(KvrLedControlTest, OnlyModesAndChannelsOfTheCommandSetAreSent) {
    TKvrLedControl& c = Make();
    machine->ClearTrace();
    // Modes 0, 0x0F and 0x19 lie outside the command set, and channels 4 and 255 beyond the four
    // channels.
    for (const _KVR_LED_PROPERTY& bad :
         {Record(0, 0, 1, 2, 3), Record(0x0F, 1, 1, 2, 3), Record(0x19, 1, 1, 2, 3), Record(LED_MODE_STATIC, 4, 1, 2, 3),
          Record(LED_MODE_STATIC, 255, 1, 2, 3)}) {
        // Mode and channel are packed into one number: mode 0x19 on channel 1 shows as 25001.
        SCOPED_TRACE(int(bad.Mode) * 1000 + bad.Index);
        _KVR_LED_PROPERTY p = bad;
        EXPECT_FALSE(c.SetMode(&p));
        EXPECT_FALSE(c.WriteProperty(&p));
        for (i32 method : {LCM_WRITE_PROPERTY, LCM_SET_MODE}) {
            TLedControlMethod m{bad, 0, method};
            EXPECT_FALSE(c.Apply(&m));
        }
        // SelectChannel and ReadChannel do not take the mode from the record, so they are expected
        // to fail only for a bad channel.
        if (bad.Index > 3) {
            EXPECT_FALSE(c.SelectChannel(&p));
            EXPECT_FALSE(c.ReadChannel(bad.Index, &p));
        }
    }
    EXPECT_FALSE(c.SetChannelApply(4, 1));
    EXPECT_EQ(c.GetChannelProperty(4), nullptr);
    // Every rejection must happen before any bus access.
    EXPECT_EQ(Transfers(), "");
}

// Whatever an operation had to select, the controller's selected channel is
// the current one again when it returns: apply-all and a mode written next
// act on the channel the window shows.
TEST_F(KvrLedControlTest, TheControllerEndsOnTheCurrentChannelAfterEveryOperation) {
    struct Case {
        const char* what;
        std::function<bool(TKvrLedControl&)> run;
    };
    auto apply = [](i32 method, _KVR_LED_PROPERTY p) {
        return [=](TKvrLedControl& c) {
            TLedControlMethod m{p, 0, method};
            return c.Apply(&m);
        };
    };
    const Case cases[] = {
        {"a property write for channel 0", apply(LCM_WRITE_PROPERTY, Record(LED_MODE_STATIC, 0, 1, 2, 3))},
        {"a mode for channel 3", apply(LCM_SET_MODE, Record(LED_MODE_WAVE, 3, 0, 0, 0))},
        {"WriteProperty of channel 0", [](TKvrLedControl& c) {
             _KVR_LED_PROPERTY p = Record(LED_MODE_STATIC, 0, 1, 2, 3);
             return c.WriteProperty(&p);
         }},
        {"SetMode of channel 0", [](TKvrLedControl& c) {
             _KVR_LED_PROPERTY p = Record(LED_MODE_STROBE, 0, 0, 0, 0);
             return c.SetMode(&p);
         }},
        {"ReadChannel of channel 3", [](TKvrLedControl& c) { return c.ReadChannel(3, &c.Channels[3]); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetLighting();
        // Channel 2 is set to Wave with a distinct first property byte before the object reads the
        // controller.
        Controller([](sim::LedControllerState& s) {
            s.mode[2] = LED_MODE_WAVE;
            s.property[2][LED_MODE_WAVE - LED_MODE_STATIC][0] = 9;
        });
        TKvrLedControl& c = Make();
        // Each operation below starts with channel 2 current, and CurrentChannel must still be 2
        // afterwards.
        ASSERT_TRUE(c.SelectChannel(&c.Channels[2]));  // the window shows channel 2
        EXPECT_TRUE(k.run(c));
        EXPECT_EQ(ControllerState().channel, 2);
        EXPECT_EQ(c.CurrentChannel, 2);

        // Apply All now makes channel 2, still in Wave, light every channel.
        EXPECT_TRUE(c.SetApplyAll(true));
        const sim::LedControllerState s = ControllerState();
        EXPECT_EQ(s.channel, 2);
        EXPECT_EQ(s.apply, 1);
        EXPECT_EQ(s.mode[2], LED_MODE_WAVE);
        EXPECT_NE(s.mode[0], LED_MODE_WAVE) << "channel 0 keeps its own mode";
        // With apply-all on, the lights of every channel follow the selected channel's Wave, even
        // though channel 0's stored mode is different.
        for (int n = 0; n < 4; ++n) EXPECT_EQ(sim::LedControllerLights(s, static_cast<u8>(n)).mode, LED_MODE_WAVE) << "lights " << n;
    }
}

TEST_F(KvrLedControlTest, SwitchingApplyAllOffLetsEachChannelShowItsOwn) {
    SetLighting(true);
    TKvrLedControl& c = Make();
    ASSERT_TRUE(c.ApplyAll);
    machine->ClearTrace();
    EXPECT_FALSE(c.SetApplyAll(false));  // the new value
    // The flag is cleared, then the current channel's mode is written again so its own lighting
    // shows.
    EXPECT_EQ(Transfers(), "W32[00] W30[12]");
    EXPECT_FALSE(c.ApplyAll);
    const sim::LedControllerState s = ControllerState();
    EXPECT_EQ(s.apply, 0);
    EXPECT_EQ(sim::LedControllerLights(s, 0).mode, LED_MODE_STATIC);
    EXPECT_EQ(sim::LedControllerLights(s, 1).mode, LED_MODE_BREATHING);
    EXPECT_EQ(sim::LedControllerLights(s, 3).mode, LED_MODE_MUSIC);
}

// A channel that does not answer while the object is made stays unknown
// (mode 0): the others are read, the controller ends on the channel it had
// selected, and nothing of the unknown one is sent until it has been read.
TEST_F(KvrLedControlTest, AChannelThatCouldNotBeReadIsUnknownAndNeverSent) {
    // The third mode read (channel 2's) goes unanswered.
    const auto thirdModeReadUnanswered = [this] { ControllerFault(sim::LED_FAULT_NO_ANSWER, CMD_LED_MODE, 0, 1, 2); };
    thirdModeReadUnanswered();
    // The controller starts on channel 3, so construction must end by selecting 3 again.
    Controller([](sim::LedControllerState& s) { s.channel = 3; });
    TKvrLedControl& c = Make();
    EXPECT_TRUE(Same(c.Channels[0], Record(LED_MODE_STATIC, 0, 0x22, 0xD3, 0xEE, 0xFFFF, 0xFF)));
    EXPECT_TRUE(Same(c.Channels[1], Record(LED_MODE_BREATHING, 1, 0xFF, 0x33, 0x66, 5, 0xFF)));
    // The unanswered channel gets the record UnknownLedProperty gives, not a partial read.
    EXPECT_TRUE(Same(c.Channels[2], UnknownLedProperty(2)));
    EXPECT_TRUE(Same(c.Channels[3], Record(LED_MODE_MUSIC, 3, 0x34, 0x12, 0x40, 0xFFFF, 0xFF)));
    EXPECT_EQ(c.CurrentChannel, 3);
    EXPECT_EQ(ControllerState().channel, 3);

    // Channel 2 current with apply-all: no mode of its own goes out.
    machine->ClearTrace();
    EXPECT_TRUE(c.SelectChannel(&c.Channels[2]));
    // No W30 mode write follows the selection, and the mode read now succeeds.
    EXPECT_EQ(Transfers(), "R31 W31[02] W31[02] R30");  // and now it answers
    EXPECT_EQ(c.Channels[2].Mode, LED_MODE_OFF);

    Controller([](sim::LedControllerState& s) { s.channel = 1; });
    thirdModeReadUnanswered();
    // Marks channel 2 unknown again, so the failed ReadAll can be checked for keeping it.
    c.Channels[2] = UnknownLedProperty(2);
    machine->ClearTrace();
    // The fault is set again, so channel 2's mode read goes unanswered once more and ReadAll
    // reports failure.
    EXPECT_FALSE(c.ReadAll());
    EXPECT_TRUE(Same(c.Channels[2], UnknownLedProperty(2))) << "a failed read keeps what was known";
    machine->ClearTrace();
    ASSERT_TRUE(c.SelectChannel(&c.Channels[1]));
    ASSERT_TRUE(c.SetApplyAll(true));
    machine->ClearTrace();
    TLedControlMethod unknownMode{c.Channels[2], 0, LCM_SET_MODE};
    // A command carrying mode 0 is refused. SetChannelApply still selects and sets the apply flag,
    // but sends no mode, unlike the W30 it adds for a known channel.
    EXPECT_FALSE(c.Apply(&unknownMode));
    EXPECT_FALSE(c.SetChannelApply(2, 1));
    EXPECT_EQ(Transfers(), "W31[02] W32[01]") << "no mode 0 is ever written";
}

// The version is read twice at construction, each read asked again while
// it misses: the second read (the one the lighting model keeps) is made
// also when the first one got no answer at all, so the version word is the
// firmware's and the Music register keeps its colour layout.
TEST_F(KvrLedControlTest, BothVersionReadsAreMadeEachAskedAgainWhileItMisses) {
    const struct {
        const char* what;
        // The controller answers skip version reads, then leaves count reads unanswered.
        u32 skip, count;  // version reads answered before the misses, and the misses
        const char* transfers;
        bool supported;
    } cases[] = {
        {"the second read missed once", 1, 1, "R00 X00 R00 R32", true},
        {"the first read missed at every attempt", 0, TNV76E885::VersionReadAttempts, "X00 X00 X00 R00", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        control.reset();
        machine->ClearFaults();
        ControllerFault(sim::LED_FAULT_NO_ANSWER, CMD_VERSION, 0, static_cast<i32>(k.count), k.skip);
        machine->ClearTrace();
        TKvrLedControl& c = Make();
        // rfind with position 0 only matches at the start, so this checks that the trace begins
        // with the expected transfers.
        EXPECT_EQ(Transfers().rfind(k.transfers, 0), 0u) << Transfers();
        EXPECT_EQ(c.IsSupported(), k.supported);
        EXPECT_EQ(c.GetVersion(), 0x0102);
        if (k.supported) {
            EXPECT_TRUE(Same(c.Channels[3], Record(LED_MODE_MUSIC, 3, 0x34, 0x12, 0x40, 0xFFFF, 0xFF)));
        } else {
            EXPECT_EQ(Transfers(), k.transfers) << "a controller taken for absent is read no further";
        }
    }
}

// Nothing read of the selection: the object picks channel 0, and the
// controller is told, so both agree.
TEST_F(KvrLedControlTest, ASelectionThatCouldNotBeReadBecomesChannelZeroOnBoth) {
    Controller([](sim::LedControllerState& s) { s.channel = 3; });
    // Only the first selection read goes unanswered, so the object falls back to channel 0 and
    // writes that to the controller.
    ControllerFault(sim::LED_FAULT_NO_ANSWER, CMD_LED_CHANNEL, 0, 1);  // the first access: the read
    TKvrLedControl& c = Make();
    machine->ClearFaults();
    EXPECT_EQ(c.CurrentChannel, 0);
    EXPECT_EQ(ControllerState().channel, 0);
    EXPECT_EQ(c.GetCurrentProperty(), &c.Channels[0]);
}

// Firmware 0.13 reads the Music register as speed and saturation. Firmware 0.14 and 1.0 (versions
// 14 and 256) read it as colour, so the split lies between 13 and 14.
TEST_F(KvrLedControlTest, TheMusicRegisterIsReadAndWrittenByTheVersionWord) {
    struct Case {
        const char* firmware;
        u16 version;
        _KVR_LED_PROPERTY read;
        u8 shown[3];
        const char* write;
    };
    const Case cases[] = {
        {"firmware 0.13\n", 13, Record(LED_MODE_MUSIC, 3, 0xFF, 0xFF, 0xFF, 0x1234, 0x40), {255, 255, 255},
         "W31[03] W17[BC,0A,20] W31[01]"},
        {"firmware 0.14\n", 14, Record(LED_MODE_MUSIC, 3, 0x34, 0x12, 0x40, 0xFFFF, 0xFF), {0x34, 0x12, 0x40},
         "W31[03] W17[34,12,40] W31[01]"},
        {"firmware 1.0\n", 256, Record(LED_MODE_MUSIC, 3, 0x34, 0x12, 0x40, 0xFFFF, 0xFF), {0x34, 0x12, 0x40},
         "W31[03] W17[34,12,40] W31[01]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.firmware);
        control.reset();
        MakeLedBoard(k.firmware);
        SetLighting();
        TKvrLedControl& c = Make();
        EXPECT_EQ(c.GetVersion(), k.version);
        EXPECT_TRUE(Same(c.Channels[3], k.read));
        u8 rgb[3] = {1, 1, 1};
        ASSERT_TRUE(c.GetColor(&c.Channels[3], &rgb[0], &rgb[1], &rgb[2]));
        EXPECT_EQ(std::memcmp(rgb, k.shown, 3), 0);

        _KVR_LED_PROPERTY p = c.Channels[3];
        p.Speed = 0x0ABC;
        p.Saturation = 0x20;
        // Red is changed here, but the older layout sends no colour, so only the newer layouts
        // write 34.
        p.Red = 0x34;  // the colour stays as read in the older layout
        machine->ClearTrace();
        ASSERT_TRUE(c.WriteProperty(&p));
        EXPECT_EQ(Transfers(), k.write);
    }
}

TEST_F(KvrLedControlTest, DisplayColoursByMode) {
    TKvrLedControl& c = Make();
    struct Case {
        u8 mode;
        u8 rgb[3];
    };
    const Case cases[] = {
        {LED_MODE_OFF, {0, 0, 0}},          {LED_MODE_STATIC, {1, 2, 3}},     {LED_MODE_BREATHING, {1, 2, 3}},
        {LED_MODE_STROBE, {1, 2, 3}},       {LED_MODE_CYCLING, {1, 2, 3}},    {LED_MODE_RANDOM, {255, 255, 255}},
        {LED_MODE_RANDOM_CYCLING, {255, 255, 255}}, {LED_MODE_MUSIC, {1, 2, 3}}, {LED_MODE_WAVE, {255, 255, 255}},
        {0x42, {7, 7, 7}},  // unknown: left as it was
    };
    for (const Case& k : cases) {
        const _KVR_LED_PROPERTY p = Record(k.mode, 0, 1, 2, 3);
        u8 rgb[3] = {7, 7, 7};
        EXPECT_TRUE(c.GetColor(&p, &rgb[0], &rgb[1], &rgb[2])) << int(k.mode);
        EXPECT_EQ(std::memcmp(rgb, k.rgb, 3), 0) << int(k.mode);
    }
}

TEST_F(KvrLedControlTest, AnAbsentControllerIsNeverAddressedAndHandsOutTheZeroRecord) {
    // Runs once with no controller on the board and once with the "firmware none" profile; both
    // must be treated as absent.
    for (const char* controller : {static_cast<const char*>(nullptr), "firmware none\n"}) {
        SCOPED_TRACE(controller ? controller : "no controller");
        control.reset();
        MakeLedBoard(controller);
        // Clearing the capture leaves only this construction's log lines.
        capture->Clear();
        TKvrLedControl& c = Make();
        EXPECT_FALSE(c.IsSupported());
        EXPECT_NE(Log().find("NV51 ... [NV51 Not Support!]"), std::string::npos) << Log();
        machine->ClearTrace();
        _KVR_LED_PROPERTY p = Record(LED_MODE_STATIC, 1, 1, 2, 3);
        TLedControlMethod m{p, 0, LCM_SET_MODE};
        EXPECT_FALSE(c.ReadAll());
        EXPECT_FALSE(c.Refresh());
        EXPECT_FALSE(c.ReadChannel(1, &p));
        EXPECT_FALSE(c.SelectChannel(&p));
        EXPECT_FALSE(c.WriteProperty(&p));
        EXPECT_FALSE(c.SetMode(&p));
        EXPECT_FALSE(c.SetChannelApply(1, 1));
        EXPECT_FALSE(c.SetApplyAll(true));
        EXPECT_FALSE(c.GetApplyAll());
        EXPECT_FALSE(c.Apply(&m));
        u8 r = 0, g = 0, b = 0;
        EXPECT_FALSE(c.GetColor(&p, &r, &g, &b));
        // Every lookup, including channel 4, returns the object's Default record, whose mode is 0.
        EXPECT_EQ(c.GetCurrentProperty(), &c.Default);
        EXPECT_EQ(c.GetChannelProperty(1), &c.Default);
        EXPECT_EQ(c.GetChannelProperty(4), &c.Default);
        EXPECT_EQ(c.Default.Mode, 0);
        EXPECT_EQ(Transfers(), "");
    }
}

}  // namespace
}  // namespace lightingtest
