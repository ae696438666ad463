#pragma once
// TNorvikLedPanel: the lighting tab of the main window. The board picture
// with each channel's colour on its zones, the colour wheel, the channel
// list (the last entry applies one setting to every channel), the style
// list, the speed and saturation bars and the on/off button.
//
// Colour, speed and saturation changes are written into the channel's
// record at once, previewed on the board, and queued for the LED worker
// (app/Ledworker.h), which sends them at a steady pace. Style and channel
// choices are applied by the UI thread itself after a one-shot 200 ms
// timer, so that several choices within that time are applied once, with
// the newest; on/off and apply-all are applied at once. A choice still
// waiting on its timer is carried out before anything else the user does
// (a press or a key anywhere in the window, the close), so that actions
// take effect in the order made.
//
// The LED control object (LedControl) is the main window's; the panel
// creates it only when it is missing. Records the worker shares are read
// and changed under its LedControlLock, and the command queue is appended
// to under LedCommandQueueLock after that lock is released.
#include <memory>
#include <vector>

#include "app/Frmbasepanel.h"
#include "lighting/Kvrledcontrol.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothLabel.h"
#include "ui/SmoothTrackBar.h"
#include "ui/Timer.h"

class TColorWheelPanel;
class TMotherboardPanel;
class TLedWorker;
class TUserActionWatch;
struct TModelControl;

// The speed bar runs from 1 to 61680 (240 x 257); the further right, the
// smaller the speed. Outside Music a bar step of 257 is one speed step.
inline constexpr int kSpeedBarMax = 61680;
inline constexpr u16 kSlowestSpeedShown = 15;
// The channel's speed for a bar position: at least 15; outside Music
// (61680 - position) / 257, in Music 61680 - position.
u16 SpeedFromBar(int position, u8 mode);
// The bar position that shows a speed (speeds of 15 and below at the right
// end), within the bar's range.
int BarFromSpeed(u16 speed, u8 mode);

// After the worker carried out a property write whose record is `sent`:
// the fields the user changed since it was queued (those where `shown`, the
// channel's record just before, differs from `sent`) keep the user's
// values; the rest of `record` is what the controller read back.
void KeepNewerEdits(_KVR_LED_PROPERTY& record, const _KVR_LED_PROPERTY& sent, const _KVR_LED_PROPERTY& shown);

// The last index the style and the channel lists reported to their
// handlers; -1 until the first report. (Selections the panel makes itself
// are not reports.)
extern int LastStyleIndex;
extern int LastChannelIndex;

class TNorvikLedPanel : public TBasePanel {
public:
    // The channel list's entry that applies one setting to every channel.
    static constexpr int kApplyAllEntry = -1;

    // Builds the panel, reads the lighting into it and starts its worker.
    explicit TNorvikLedPanel(TComponent* owner);
    // Stops the worker (waiting for it), then ReleaseUI.
    ~TNorvikLedPanel() override;

    void SetEnabled(bool enabled) override;
    // Theme pictures, the lists, the colour wheel and the board picture.
    bool InitUI() override;
    // Stores every lit channel in the settings file, frees the colour
    // wheel, drops the LED control.
    void ReleaseUI() override;
    bool PostInitUI() override;
    // Sizes the panel to its background; the style row takes the hidden
    // effect row's place.
    bool UpdateLayout() override;

    // ---- display ----
    // The controller's lighting into the controls.
    void LoadState();
    // The controls and values a mode uses, for the edited channel.
    void UpdateModeControls(u8 mode);
    // UpdateModeControls with the edited channel's mode.
    void RefreshModeControls();
    // The current channel's colour on the board.
    void PreviewCurrentChannel();
    // Each channel's own colour on its zones.
    void PreviewEveryChannel();
    void ShowLedOnOff(bool on);
    void ShowApplyAllState(bool on);
    void ShowChannelName(int channel);

    // ---- handlers and callbacks ----
    void cmbStyleItemSelectionChanged(TObject* Sender, int PreviousIndex, int Index);
    void Timer1Timer(TObject* Sender);
    void cmbChannelItemSelectionChanged(TObject* Sender, int PreviousIndex, int Index);
    void Timer2Timer(TObject* Sender);
    void trackSpeedChange(TObject* Sender);
    void trackSaturationChange(TObject* Sender);
    void imgOnOffClick(TObject* Sender);
    void imgCheckApplyAllClick(TObject* Sender);
    void imgBackgroungMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    // The colour wheel's reports (colour values 0x00RRGGBB).
    void WheelColorChanging(u32 colour);
    void WheelColorChanged(u32 colour);
    // The board picture's reports.
    void OnLockLedChannel(int channel, const UnicodeString& name);
    void OnUnlockLedChannel(int channel);
    void ToggleApplyAll();
    // Carries out the style or channel choice still waiting on its timer
    // before the user's next action, which goes to `target`: a press or key
    // on the list of the waiting choice leaves it waiting (a quick series
    // of picks writes only the last).
    void CarryOutWaitingChoices(TControl* target);
    // Shows the colour on the zones of the other channels in Music mode,
    // which share it.
    void UpdateMusicModeColor(u32 colour);

    // Carries out one queued command (worker thread). A mode command also
    // has the mode controls refreshed on the UI thread.
    bool ExecuteCommand(const TLedControlMethod& command);

    // The channel the controls edit: LockChannel while ApplyAll, else CurrentChannel.
    int EditedChannel() const { return ApplyAll ? LockChannel : CurrentChannel; }
    // The channel of a channel list entry (kApplyAllEntry for the last), or
    // -2 for an index outside the list.
    int ChannelOfEntry(int index) const;
    // The channel list entry of a channel, or -1 when it has none.
    int EntryOfChannel(int channel) const;

    // ---- the layout's components ----
    TImage* imgBackgroung = nullptr;
    TImage* imgColorWheel = nullptr;
    TImage* imgOnOff = nullptr;
    TSmoothLabel* lblChannel = nullptr;
    TSmoothComboBox* cmbChannel = nullptr;
    TSmoothLabel* lblEffect = nullptr;
    TImage* imgDot1 = nullptr;
    TSmoothComboBox* cmbEffect = nullptr;
    TSmoothLabel* lblStyle = nullptr;
    TImage* imgDot2 = nullptr;
    TSmoothComboBox* cmbStyle = nullptr;
    TSmoothLabel* lblSpeed = nullptr;
    TSmoothTrackBar* trackSpeed = nullptr;
    TSmoothLabel* lblSaturation = nullptr;
    TSmoothTrackBar* trackSaturation = nullptr;
    TImage* imgCheckApplyAll = nullptr;
    TSmoothLabel* lblApplyAll = nullptr;
    TImage* imgDiscard = nullptr;
    TImage* imgApply = nullptr;
    TSmoothLabel* lblDiscard = nullptr;
    TSmoothLabel* lblApply = nullptr;
    TTimer* Timer1 = nullptr;
    TTimer* Timer2 = nullptr;

    TColorWheelPanel* ColorWheel = nullptr;
    TMotherboardPanel* Board = nullptr;
    int CurrentChannel = 0;
    int LockChannel = 0;
    TKvrLedControl* Control = nullptr;
    bool LedOn = true;
    bool ApplyAll = false;
    TModelControl* ModelControl = nullptr;
    bool CancelApplyAll = false;
    std::unique_ptr<TLedWorker> WorkerThread;
    TUserActionWatch* UserActions = nullptr;  // owned as a component
    // The channel of each channel list entry (kApplyAllEntry for the last).
    std::vector<int> ChannelEntries;

private:
    void BuildChannelList();
    void BuildStyleList();
    // A copy of the channel's record (or the current one), taken under the
    // LED control's lock; false when the control gives none.
    bool ChannelRecord(int channel, _KVR_LED_PROPERTY& record);
    // Changes the channel's record (or the current one) under the lock
    // and queues a property write of the result.
    template <class Change>
    void ChangeAndQueue(int channel, Change change);
    // Runs an operation of the LED control that reads channels back from
    // the controller. Property writes still waiting for the worker are
    // newer than what it reads: a channel's newest waiting one for the mode
    // read back is what the channel's record keeps, so the window shows the
    // values the controller is about to get.
    template <class Operation>
    void ReadBackKeepingWaiting(Operation operation);
    // A channel's zone in the colour, or in its fixed colour (model RGB 0).
    void PreviewZone(int channel, u8 red, u8 green, u8 blue);
    void SelectChannelEntry();
    // Puts the bars to a record's speed and saturation without the
    // hardware writes a user's move makes.
    void ShowBars(const _KVR_LED_PROPERTY& record);

    // The current channel's record (ChannelRecord / ChangeAndQueue).
    static constexpr int kCurrentRecord = -100;
    bool MovingBars = false;  // the panel itself moves the bars
};
