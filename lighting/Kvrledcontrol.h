#pragma once
// TKvrLedControl: Velarin's model of the board's lighting. A table of four
// channel records mirrored from the LED controller, the selected channel,
// the apply-all flag and the firmware version word; lighting requests
// become register sequences of the command set and every change is read
// back, so the table holds what the controller reports.
//
// Failures: every operation stops at its first failed transfer and returns
// false (ReadAll reads on past a channel that does not answer). A channel
// record in the table changes only by a complete read-back of that channel
// (or a property write the controller took); a failed or short read leaves
// the last good record. Only mode codes 0x10 to 0x18 and channels 0 to 3
// are ever sent: an operation asked to send anything else returns false and
// sends nothing. Until a channel has been read, its table entry is
// UnknownLedProperty of the channel (mode 0), which is never sent.
//
// Selection: the controller's mode and property registers act on its
// selected channel. When an operation returns, the controller's selected
// channel is CurrentChannel again, so the next operation (apply-all, a
// mode) acts on the channel the window shows, whatever channel the one
// before had to select. While apply-all is on, that return writes the
// channel's mode again, as every change of the selection does then.
//
// Threads: the UI thread and the lighting worker share the object. Every
// operation that touches the controller or the table holds LedControlLock
// (recursive) for its whole register sequence; users hold it too around
// each read or edit of a record obtained through GetCurrentProperty or
// GetChannelProperty.
#include <mutex>

#include "base/Types.h"
#include "lighting/Ledproperty.h"
#include "lighting/Nv76e885.h"

// Operations of a TLedControlMethod.
inline constexpr i32 LCM_WRITE_PROPERTY = 0;
inline constexpr i32 LCM_SELECT_CHANNEL = 1;
inline constexpr i32 LCM_SET_MODE = 2;
inline constexpr i32 LCM_SET_CHANNEL_APPLY = 3;

// One lighting command, as the lighting panel queues it for its worker.
struct TLedControlMethod {
    _KVR_LED_PROPERTY Property;  // its Index names the channel
    u8 ApplyAll;                 // LCM_SET_CHANNEL_APPLY only
    i32 Method;
};
static_assert(sizeof(TLedControlMethod) == 16, "a command is sixteen bytes");

class TKvrLedControl : public TNV76E885 {
public:
    // Reads the version word (again, also when the first read failed) and
    // then the whole controller (ReadAll).
    TKvrLedControl();
    virtual ~TKvrLedControl() = default;

    // Reads apply-all, the selected channel and every channel, then selects
    // the selected channel again (and, with apply-all, writes its mode once
    // more so it drives every channel).
    bool ReadAll();
    bool Refresh() { return ReadAll(); }
    // Selects `channel` and reads its mode and that mode's property into
    // *record (its Index becomes the channel); *record changes only when
    // every read succeeded.
    bool ReadChannel(u8 channel, _KVR_LED_PROPERTY* record);
    // Makes the record's channel the selected one (CurrentChannel, also
    // when a transfer fails) and reads it back into the record. With
    // apply-all on and another channel selected before, the record's mode
    // is written again so it drives every channel.
    bool SelectChannel(_KVR_LED_PROPERTY* record);
    // Selects the record's channel and writes the property register of its
    // mode (nothing for Off); the table entry takes the record.
    bool WriteProperty(_KVR_LED_PROPERTY* record);
    // Selects the record's channel, writes its mode, reads it back into the
    // record and the table entry. CurrentChannel stays.
    bool SetMode(_KVR_LED_PROPERTY* record);
    // Selects `channel` (CurrentChannel), sets apply-all and writes the
    // channel's mode from the table.
    bool SetChannelApply(u8 channel, u8 applyAll);
    // Sets apply-all and writes the mode of CurrentChannel's table entry on
    // CurrentChannel; the new value when every transfer succeeded, else
    // false.
    bool SetApplyAll(bool applyAll);
    // Reads apply-all; a failed read keeps the value last known.
    bool GetApplyAll();
    // The table entry of CurrentChannel; Default when the controller is not
    // supported or no channel is selected.
    _KVR_LED_PROPERTY* GetCurrentProperty();
    // The channel's table entry; Default when the controller is not
    // supported; null for a channel outside 0 to 3.
    _KVR_LED_PROPERTY* GetChannelProperty(u8 channel);
    // The colour a record shows on screen: black for Off, white for Random,
    // Random Cycling, Wave and the older Music layout, else its colour.
    // Outputs unchanged for an unknown mode.
    bool GetColor(const _KVR_LED_PROPERTY* record, u8* red, u8* green, u8* blue);
    // Carries out one queued command. The table takes the command's record
    // only as the controller read it back.
    bool Apply(TLedControlMethod* command);
    u16 GetVersion() const { return Version; }

    // Fields in their documented order.
    _KVR_LED_PROPERTY Default{};  // handed out when the controller is not supported
    _KVR_LED_PROPERTY Channels[nv51::ChannelCount];
    u8 CurrentChannel = 255;
    bool ApplyAll = false;
    u16 Version = 0;
    std::recursive_mutex LedControlLock;

private:
    // One public operation: holds LedControlLock, and when the outermost
    // one ends, selects CurrentChannel again if another channel is selected.
    class TOperation;
    void SelectCurrentAgain();

    // Single steps; each false on a failed transfer or a value that may not
    // be sent. WriteChannel and a read of the channel register keep
    // Selected up to date.
    bool WriteChannel(u8 channel);
    bool WriteMode(u8 mode);
    bool WriteApply(bool applyAll);
    bool ReadPropertyInto(u8 mode, _KVR_LED_PROPERTY& record);
    bool WritePropertyOf(const _KVR_LED_PROPERTY& record);
    // Selects the record's channel and writes its property register.
    bool SendProperty(const _KVR_LED_PROPERTY& record);
    // SetMode without the lock and guards.
    bool SetModeOf(_KVR_LED_PROPERTY& record);
    bool ValidRecord(const _KVR_LED_PROPERTY* record) const {
        return Supported && record && nv51::IsChannel(record->Index);
    }

    // The channel the controller has selected, as far as this object knows
    // (kUnknownChannel after a channel write that failed).
    static constexpr u8 kUnknownChannel = 255;
    u8 Selected = kUnknownChannel;
    int OperationDepth = 0;
};
