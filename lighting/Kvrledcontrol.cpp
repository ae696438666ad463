#include "lighting/Kvrledcontrol.h"

#include <cstring>
#include <string>

#include "common/Debugconsole.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Accessor = bool (TNV76E885::*)(u8*);

struct PropertyAccessors {
    Accessor get;
    Accessor set;
};

// The accessors of a mode's property register; nulls for Off and unknown codes.
PropertyAccessors AccessorsOf(u8 mode) {
    switch (mode) {
    case LED_MODE_STATIC: return {&TNV76E885::GetLedStaticProperty, &TNV76E885::SetLedStaticProperty};
    case LED_MODE_BREATHING: return {&TNV76E885::GetLedBreathingProperty, &TNV76E885::SetLedBreathingProperty};
    case LED_MODE_STROBE: return {&TNV76E885::GetLedStrobeProperty, &TNV76E885::SetLedStrobeProperty};
    case LED_MODE_CYCLING: return {&TNV76E885::GetLedCyclingProperty, &TNV76E885::SetLedCyclingProperty};
    case LED_MODE_RANDOM: return {&TNV76E885::GetLedRandomProperty, &TNV76E885::SetLedRandomProperty};
    case LED_MODE_RANDOM_CYCLING: return {&TNV76E885::GetLedRandclingProperty, &TNV76E885::SetLedRandclingProperty};
    case LED_MODE_MUSIC: return {&TNV76E885::GetLedMusicProperty, &TNV76E885::SetLedMusicProperty};
    case LED_MODE_WAVE: return {&TNV76E885::GetLedWaveProperty, &TNV76E885::SetLedWaveProperty};
    default: return {nullptr, nullptr};
    }
}

}  // namespace

class TKvrLedControl::TOperation {
public:
    explicit TOperation(TKvrLedControl& control) : control_(control), lock_(control.LedControlLock) {
        ++control_.OperationDepth;
    }
    ~TOperation() {
        if (--control_.OperationDepth == 0) control_.SelectCurrentAgain();
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

private:
    TKvrLedControl& control_;
    Lock lock_;
};

TKvrLedControl::TKvrLedControl() {
    for (u8 i = 0; i < nv51::ChannelCount; ++i) Channels[i] = UnknownLedProperty(i);
    // The version is read again whether the first read worked or not (the
    // controller may have been busy for a moment), and asked again while it
    // misses: a version of 0 would pick the older Music layout.
    ReadVersionRetrying(&Version);
    ReadAll();
}

void TKvrLedControl::SelectCurrentAgain() {
    if (!Supported || !nv51::IsChannel(CurrentChannel) || Selected == CurrentChannel) return;
    // While apply-all is on, the mode of the channel selected anew is
    // written again, as after any other change of the selection, so that
    // it is the one that drives every channel.
    if (WriteChannel(CurrentChannel) && ApplyAll && LedPropertyKnown(Channels[CurrentChannel]))
        WriteMode(Channels[CurrentChannel].Mode);
}

bool TKvrLedControl::WriteChannel(u8 channel) {
    if (!nv51::IsChannel(channel)) return false;
    // A write that failed may or may not have reached the controller.
    Selected = kUnknownChannel;
    if (!SetLedChannel(&channel)) return false;
    Selected = channel;
    return true;
}

bool TKvrLedControl::WriteMode(u8 mode) {
    if (!nv51::IsMode(mode)) return false;
    return SetLedMode(&mode);
}

bool TKvrLedControl::WriteApply(bool applyAll) {
    u8 value = applyAll ? 1 : 0;
    return SetLedApply(&value);
}

bool TKvrLedControl::ReadPropertyInto(u8 mode, _KVR_LED_PROPERTY& record) {
    const Accessor get = AccessorsOf(mode).get;
    if (!get) return true;  // Off and unknown codes have no property
    u8 bytes[4] = {};
    if (!(this->*get)(bytes)) return false;
    LedPropertyFromBytes(record, mode, Version, bytes);
    return true;
}

bool TKvrLedControl::WritePropertyOf(const _KVR_LED_PROPERTY& record) {
    const Accessor set = AccessorsOf(record.Mode).set;
    if (!set) return true;
    u8 bytes[4] = {};
    LedPropertyBytes(record, Version, bytes);
    return (this->*set)(bytes);
}

bool TKvrLedControl::SendProperty(const _KVR_LED_PROPERTY& record) {
    if (nv51::PropertyLength(record.Mode) == 0) return true;
    return WriteChannel(record.Index) && WritePropertyOf(record);
}

bool TKvrLedControl::ReadAll() {
    TOperation operation(*this);
    if (!Supported) return false;
    // Every register that answers is read; one that does not leaves what
    // the object knew (at construction: apply-all off, no channel selected,
    // every channel unknown).
    bool complete = true;
    u8 apply = ApplyAll ? 1 : 0;
    if (GetLedApply(&apply)) ApplyAll = apply == 1;
    else complete = false;
    u8 current = CurrentChannel;
    if (GetLedChannel(&current) && nv51::IsChannel(current)) CurrentChannel = Selected = current;
    else complete = false;
    for (u8 i = 0; i < nv51::ChannelCount; ++i) {
        _KVR_LED_PROPERTY record;
        std::memset(&record, 0xFF, sizeof record);
        record.Index = i;
        if (ReadChannel(i, &record)) Channels[i] = record;
        else complete = false;
    }
    // A selection never read: the object's own, which the controller then takes.
    if (!nv51::IsChannel(CurrentChannel)) CurrentChannel = 0;
    _KVR_LED_PROPERTY& selected = Channels[CurrentChannel];
    if (!SelectChannel(&selected)) return false;
    if (ApplyAll && !WriteMode(selected.Mode)) return false;
    return complete;
}

bool TKvrLedControl::ReadChannel(u8 channel, _KVR_LED_PROPERTY* record) {
    TOperation operation(*this);
    if (!Supported || !record || !nv51::IsChannel(channel)) return false;
    _KVR_LED_PROPERTY read = *record;
    read.Index = channel;
    if (!WriteChannel(channel) || !GetLedMode(&read.Mode) || !ReadPropertyInto(read.Mode, read)) return false;
    *record = read;
    return true;
}

bool TKvrLedControl::SelectChannel(_KVR_LED_PROPERTY* record) {
    TOperation operation(*this);
    if (!ValidRecord(record)) return false;
    const u8 channel = record->Index;
    u8 before = CurrentChannel;
    // The object follows the user's choice even when a transfer fails, so
    // that later operations act on that channel; the selection is written
    // again when this operation ends.
    CurrentChannel = channel;
    const bool beforeKnown = GetLedChannel(&before);
    if (!WriteChannel(channel)) return false;
    // An unknown record has no mode to send.
    if (ApplyAll && (!beforeKnown || before != channel) && LedPropertyKnown(*record) && !WriteMode(record->Mode))
        return false;
    return ReadChannel(channel, record);
}

bool TKvrLedControl::WriteProperty(_KVR_LED_PROPERTY* record) {
    TOperation operation(*this);
    if (!ValidRecord(record) || !nv51::IsMode(record->Mode) || !SendProperty(*record)) return false;
    Channels[record->Index] = *record;
    return true;
}

bool TKvrLedControl::SetModeOf(_KVR_LED_PROPERTY& record) {
    if (!nv51::IsMode(record.Mode)) return false;
    if (!WriteChannel(record.Index) || !WriteMode(record.Mode) || !ReadChannel(record.Index, &record)) return false;
    Channels[record.Index] = record;
    return true;
}

bool TKvrLedControl::SetMode(_KVR_LED_PROPERTY* record) {
    TOperation operation(*this);
    return ValidRecord(record) && SetModeOf(*record);
}

bool TKvrLedControl::SetChannelApply(u8 channel, u8 applyAll) {
    TOperation operation(*this);
    if (!Supported || !nv51::IsChannel(channel)) return false;
    CurrentChannel = channel;
    if (!WriteChannel(channel) || !WriteApply(applyAll != 0)) return false;
    ApplyAll = applyAll != 0;
    return WriteMode(Channels[channel].Mode);
}

bool TKvrLedControl::SetApplyAll(bool applyAll) {
    TOperation operation(*this);
    if (!Supported || !nv51::IsChannel(CurrentChannel)) return false;
    // The flag and the mode go to the channel the window shows.
    if (Selected != CurrentChannel && !WriteChannel(CurrentChannel)) return false;
    if (!WriteApply(applyAll)) return false;
    ApplyAll = applyAll;
    const std::string status = "CurrentChannel:" + std::to_string(CurrentChannel);
    TDebugConsole::Instance(false)->WriteStatusA("LedControl:SetApplyAll", status.c_str(), 9);
    return WriteMode(Channels[CurrentChannel].Mode) && applyAll;
}

bool TKvrLedControl::GetApplyAll() {
    TOperation operation(*this);
    if (!Supported) return false;
    u8 apply = ApplyAll ? 1 : 0;
    if (GetLedApply(&apply)) ApplyAll = apply == 1;
    return ApplyAll;
}

_KVR_LED_PROPERTY* TKvrLedControl::GetCurrentProperty() {
    Lock lock(LedControlLock);
    if (!Supported || !nv51::IsChannel(CurrentChannel)) return &Default;
    return &Channels[CurrentChannel];
}

_KVR_LED_PROPERTY* TKvrLedControl::GetChannelProperty(u8 channel) {
    Lock lock(LedControlLock);
    if (!Supported) return &Default;
    return nv51::IsChannel(channel) ? &Channels[channel] : nullptr;
}

bool TKvrLedControl::GetColor(const _KVR_LED_PROPERTY* record, u8* red, u8* green, u8* blue) {
    Lock lock(LedControlLock);
    if (!ValidRecord(record) || !red || !green || !blue) return false;
    if (!nv51::IsMode(record->Mode)) return true;
    if (record->Mode == LED_MODE_OFF) {
        *red = *green = *blue = 0;
    } else if (LedModeHasColour(record->Mode, Version)) {
        *red = record->Red;
        *green = record->Green;
        *blue = record->Blue;
    } else {
        *red = *green = *blue = 255;
    }
    return true;
}

bool TKvrLedControl::Apply(TLedControlMethod* command) {
    TOperation operation(*this);
    if (!command || !ValidRecord(&command->Property)) return false;
    _KVR_LED_PROPERTY& record = command->Property;
    switch (command->Method) {
    case LCM_WRITE_PROPERTY:
        return nv51::IsMode(record.Mode) && SendProperty(record) && SetModeOf(record);
    case LCM_SELECT_CHANNEL:
        if (!SelectChannel(&record)) return false;
        Channels[record.Index] = record;
        return true;
    case LCM_SET_MODE:
        return SetModeOf(record);
    case LCM_SET_CHANNEL_APPLY:
        return SetChannelApply(record.Index, command->ApplyAll);
    default:
        return false;
    }
}
