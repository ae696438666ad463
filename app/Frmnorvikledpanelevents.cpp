// TNorvikLedPanel: what each user action on the lighting tab does.
// Colour, speed and saturation go to the channel's record at once and to
// the worker's queue; style and channel choices wait for their one-shot
// timer; on/off and apply-all are written at once.
#include <cstdio>
#include <string>
#include <vector>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmmotherboardpanel.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Ledworker.h"
#include "app/Useractions.h"
#include "common/Debugconsole.h"

namespace {

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

void Status(const char* label, const std::string& status, u16 colour) {
    Console()->WriteStatusA(label, status.c_str(), colour);
}

std::string Transition(int from, int to) { return std::to_string(from) + "->" + std::to_string(to); }

std::string Hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

template <class Edit>
void TNorvikLedPanel::ChangeAndQueue(int channel, Edit edit) {
    TLedControlMethod command{};
    {
        std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
        _KVR_LED_PROPERTY* record = nullptr;
        if (channel == kCurrentRecord) record = Control->GetCurrentProperty();
        else if (nv51::IsChannel(static_cast<u32>(channel))) record = Control->GetChannelProperty(static_cast<u8>(channel));
        if (!record) return;
        edit(*record);
        command.Property = *record;
    }
    command.ApplyAll = 0;
    command.Method = LCM_WRITE_PROPERTY;
    AppendLedCommand(command);  // after the LED control's lock is released
}

template <class Operation>
void TNorvikLedPanel::ReadBackKeepingWaiting(Operation operation) {
    // Only this thread appends, so what waits now is all that waits until
    // the operation is done; the worker cannot carry a command out while
    // the lock is held.
    const std::vector<TLedControlMethod> waiting = WaitingLedCommands();
    std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
    operation();
    for (u8 channel = 0; channel < nv51::ChannelCount; ++channel) {
        _KVR_LED_PROPERTY* record = Control->GetChannelProperty(channel);
        if (!record) continue;
        if (const _KVR_LED_PROPERTY* newest = NewestWaitingRecord(waiting, channel, record->Mode)) *record = *newest;
    }
}

// ---- style ----

void TNorvikLedPanel::cmbStyleItemSelectionChanged(TObject*, int, int Index) {
    Status("ItemSelectionChanged", Transition(LastStyleIndex, Index), 10);
    if (Index == LastStyleIndex) return;
    Status("ItemSelectionChanged", Transition(LastStyleIndex, Index), 12);
    // The list reports its selection when it drops down: the first report
    // only records it.
    if (LastStyleIndex != -1) Timer1->SetEnabled(true);
    LastStyleIndex = Index;
}

void TNorvikLedPanel::Timer1Timer(TObject*) {
    Timer1->SetEnabled(false);
    const int index = cmbStyle->ItemIndex();
    if (index < 0) return;
    const u8 mode = static_cast<u8>(cmbStyle->Items()[static_cast<size_t>(index)].Tag);
    _KVR_LED_PROPERTY* record = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
        record = Control->GetCurrentProperty();
        record->Mode = mode;
    }
    Status("ChangeMode", "0x" + Hex2(mode), 10);
    // Reads the channel back: its stored colour and speed for that mode.
    ReadBackKeepingWaiting([&] { Control->SetMode(record); });
    RefreshModeControls();
    PreviewCurrentChannel();
}

// ---- channel ----

void TNorvikLedPanel::cmbChannelItemSelectionChanged(TObject*, int, int Index) {
    Status("cmbChannelItemSelectionChanged", Transition(LastChannelIndex, Index), 10);
    if (Index == LastChannelIndex) return;
    Status("cmbChannelItemSelectionChanged", Transition(LastChannelIndex, Index), 12);
    if (LastChannelIndex != -1) {
        Status("ChangeChannel", "Items Count " + std::to_string(cmbChannel->ItemCount()), 14);
        CancelApplyAll = LastChannelIndex == cmbChannel->ItemCount() - 1;
        if (CancelApplyAll) Console()->WriteStatusA("ChangeMode", "Cancel ApplyAll", 10);
        Timer2->SetEnabled(true);
    }
    LastChannelIndex = Index;
}

void TNorvikLedPanel::Timer2Timer(TObject*) {
    Timer2->SetEnabled(false);
    Board->ClearLock();
    const int index = cmbChannel->ItemIndex();
    const int channel = ChannelOfEntry(index);
    if (channel == kApplyAllEntry) {
        ToggleApplyAll();
        Board->ClearLock();
        Status("cmbChannelItemSelectionChanged", "ApplyAll= true, Channel->" + std::to_string(index), 14);
    } else if (channel >= 0 && ApplyAll) {
        ToggleApplyAll();
        OnLockLedChannel(channel, L"");
        Status("cmbChannelItemSelectionChanged", "ApplyAll= false, Channel->" + std::to_string(index), 14);
    } else if (channel >= 0) {
        OnLockLedChannel(channel, L"");
        Status("cmbChannelItemSelectionChanged", "Channel->" + std::to_string(index), 14);
    }
    if (CancelApplyAll) {
        ReadBackKeepingWaiting([this] { Control->Refresh(); });
        // Each channel lights its own again: so do the zones.
        PreviewEveryChannel();
        RefreshModeControls();
    }
}

void TNorvikLedPanel::ToggleApplyAll() {
    if (ApplyAll) {
        ApplyAll = false;
    } else {
        ApplyAll = true;
        LockChannel = CurrentChannel;
    }
    ShowChannelName(CurrentChannel);
    Board->SetApplyAll(ApplyAll);
    ShowApplyAllState(ApplyAll);
    Control->SetApplyAll(ApplyAll);
    RefreshModeControls();
}

void TNorvikLedPanel::imgCheckApplyAllClick(TObject*) { ToggleApplyAll(); }

void TNorvikLedPanel::CarryOutWaitingChoices(TControl* target) {
    if (Timer1->Enabled() && !PartOf(target, cmbStyle)) Timer1Timer(Timer1);
    if (Timer2->Enabled() && !PartOf(target, cmbChannel)) Timer2Timer(Timer2);
}

void TNorvikLedPanel::OnLockLedChannel(int channel, const UnicodeString&) {
    // A zone on no channel of the controller (or an unknown one) selects nothing.
    if (!nv51::IsChannel(static_cast<u32>(channel))) {
        Status("OnLockLedChannel", "no channel " + std::to_string(channel), 12);
        return;
    }
    CurrentChannel = channel;
    if (!ApplyAll) LockChannel = channel;
    const int target = ApplyAll ? LockChannel : channel;
    SelectChannelEntry();
    Status("OnLockLedChannel",
           "Current Channel:" + std::to_string(CurrentChannel) + ", Lock Channel:" + std::to_string(LockChannel), 12);
    _KVR_LED_PROPERTY* record = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
        record = Control->GetChannelProperty(static_cast<u8>(target));
    }
    if (!record) return;
    ReadBackKeepingWaiting([&] { Control->SelectChannel(record); });
    ShowChannelName(channel);
    RefreshModeControls();
    _KVR_LED_PROPERTY selected;
    if (ChannelRecord(target, selected)) LedOn = selected.Mode != LED_MODE_OFF;
}

void TNorvikLedPanel::OnUnlockLedChannel(int channel) {
    Status("OnUnlockLedChannel", std::to_string(channel), 15);
    ShowChannelName(channel);
}

void TNorvikLedPanel::imgBackgroungMouseMove(TObject*, TShiftState, int, int) { Board->ResetZones(); }

// ---- on and off ----

void TNorvikLedPanel::imgOnOffClick(TObject*) {
    const int channel = EditedChannel();
    const bool stored = nv51::IsChannel(static_cast<u32>(channel));
    if (LedOn) {
        _KVR_LED_PROPERTY* record = nullptr;
        bool lit = false;
        {
            // The record holds the newest values the user set, also those
            // still on their way to the controller.
            std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
            record = Control->GetCurrentProperty();
            lit = LedPropertyKnown(*record) && record->Mode != LED_MODE_OFF;
            if (lit && stored) *Config->GetLedProperty(static_cast<u8>(channel)) = *record;
            record->Mode = LED_MODE_OFF;
        }
        // The lighting is in the settings file before the channel goes dark.
        if (lit && stored) Config->SaveLedProperty(static_cast<u8>(channel));
        ReadBackKeepingWaiting([&] { Control->SetMode(record); });
    } else if (stored) {
        _KVR_LED_PROPERTY* restore = Config->GetLedProperty(static_cast<u8>(channel));
        // A stored record that would not light the channel lights it Static.
        if (!nv51::IsMode(restore->Mode) || restore->Mode == LED_MODE_OFF) restore->Mode = LED_MODE_STATIC;
        restore->Index = static_cast<u8>(channel);
        ReadBackKeepingWaiting([&] { Control->SetMode(restore); });
    }
    RefreshModeControls();
    ShowChannelName(CurrentChannel);
    LedOn = !LedOn;
}

// ---- speed and saturation ----

void TNorvikLedPanel::trackSpeedChange(TObject*) {
    if (MovingBars) return;  // showing a channel writes nothing
    const int position = trackSpeed->Position();
    ChangeAndQueue(kCurrentRecord, [position](_KVR_LED_PROPERTY& r) { r.Speed = SpeedFromBar(position, r.Mode); });
}

void TNorvikLedPanel::trackSaturationChange(TObject*) {
    if (MovingBars) return;
    const u8 saturation = static_cast<u8>(trackSaturation->Position());
    ChangeAndQueue(kCurrentRecord, [saturation](_KVR_LED_PROPERTY& r) { r.Saturation = saturation; });
}

// ---- colour ----

void TNorvikLedPanel::WheelColorChanging(u32 colour) {
    const BgrColor c = ColorFromValue(colour);
    const int channel = EditedChannel();
    if (ApplyAll)
        for (int each = 0; each < nv51::ChannelCount; ++each) PreviewZone(each, c.Red, c.Green, c.Blue);
    else
        PreviewZone(channel, c.Red, c.Green, c.Blue);
    ChangeAndQueue(channel, [c](_KVR_LED_PROPERTY& r) {
        r.Red = c.Red;
        r.Green = c.Green;
        r.Blue = c.Blue;
    });
    UpdateMusicModeColor(colour);
}

void TNorvikLedPanel::WheelColorChanged(u32 colour) {
    // The end of a drag queues the final colour once more.
    WheelColorChanging(colour);
    UpdateMusicModeColor(colour);
}

void TNorvikLedPanel::UpdateMusicModeColor(u32 colour) {
    _KVR_LED_PROPERTY current;
    if (!ChannelRecord(CurrentChannel, current)) return;
    const std::string self = "Channel " + std::to_string(current.Index);
    if (current.Mode != LED_MODE_MUSIC) {
        Status("UpdateMusicModeColor", self + " [NOT MUSIC]", 10);
        return;
    }
    Status("UpdateMusicModeColor", self + " [IS MUSIC]", 10);
    const BgrColor c = ColorFromValue(colour);
    for (int channel = 0; channel < nv51::ChannelCount; ++channel) {
        _KVR_LED_PROPERTY other;
        if (channel == CurrentChannel || !ModelConf->FindItemByChannel(channel) || !ChannelRecord(channel, other)) continue;
        if (other.Mode == LED_MODE_MUSIC) {
            Status("UpdateMusicModeColor", "Channel " + std::to_string(channel), 10);
            Board->SetZoneColor(c.Red, c.Green, c.Blue, channel);
        } else {
            Status("UpdateMusicModeColor", "Channel " + std::to_string(channel) + " " + Hex2(other.Mode), 9);
        }
    }
}
