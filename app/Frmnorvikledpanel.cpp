/*
 * Implements the lighting tab. The constructor binds the layout, then InitUI builds the lists, the
 * colour wheel and the board picture. LoadState and RefreshModeControls read the controller's
 * records into them. Only then are the user-action watch and the worker started. Channel records
 * live in the LED control and are read and changed under its LedControlLock, by the UI thread and
 * by the worker in ExecuteCommand. ChannelEntries maps the channel list's rows to channels. On
 * close, the destructor carries out waiting choices, stops the worker, and only then does
 * ReleaseUI store the lit channels and drop the control.
 */
#include "app/Frmnorvikledpanel.h"

#include <algorithm>

#include "app/Frmcolorwheelpanel.h"
#include "app/Frmmain.h"
#include "app/Frmmotherboardpanel.h"
#include "app/Ledworker.h"
#include "app/Panelskin.h"
#include "app/Useractions.h"
#include "common/Debugconsole.h"
#include "ui/Layout.h"

int LastStyleIndex = -1;
int LastChannelIndex = -1;

namespace {

// UpdateModeControls selects style row mode - LED_MODE_STATIC, so kStyles must stay in mode order
// with no gaps; hidden rows are kept in the list for the same reason.
struct StyleEntry {
    const wchar_t* Caption;
    u8 Mode;
};
// Index = mode - 0x11; Random Cycling is always hidden, Music when the
// board lacks it.
constexpr StyleEntry kStyles[] = {
    {L"  Static", LED_MODE_STATIC}, {L"  Breathing", LED_MODE_BREATHING}, {L"  Strobe", LED_MODE_STROBE},
    {L"  Cycling", LED_MODE_CYCLING}, {L"  Random", LED_MODE_RANDOM}, {L"  Random Cycling", LED_MODE_RANDOM_CYCLING},
    {L"  Music", LED_MODE_MUSIC}, {L"  Wave", LED_MODE_WAVE},
};

// What a mode uses of the controls: the colour wheel (and its RGB bars),
// the speed row and the saturation row.
enum class WheelLook { Enabled, BarsOnly, Disabled };
// Wheel says how far the colour wheel is usable; Speed and Saturation say whether those rows are
// shown.
struct ModeLook {
    WheelLook Wheel;
    bool Speed;
    bool Saturation;
};

// Null for Off and codes that are no mode: they leave the controls alone.
const ModeLook* LookOf(u8 mode, bool musicHasColour) {
    // Static storage, so the pointers returned stay valid after the call; kOldMusic is the only
    // look that shows the saturation row.
    static constexpr ModeLook kStatic{WheelLook::Enabled, false, false}, kTimed{WheelLook::Enabled, true, false},
        kCycling{WheelLook::BarsOnly, true, false}, kWhite{WheelLook::Disabled, true, false},
        kOldMusic{WheelLook::Disabled, true, true};
    switch (mode) {
    case LED_MODE_STATIC: return &kStatic;
    case LED_MODE_BREATHING: case LED_MODE_STROBE: return &kTimed;
    case LED_MODE_CYCLING: return &kCycling;
    case LED_MODE_RANDOM: case LED_MODE_RANDOM_CYCLING: case LED_MODE_WAVE: return &kWhite;
    // Music with a colour register looks like Static: wheel enabled, no speed row.
    case LED_MODE_MUSIC: return musicHasColour ? &kStatic : &kOldMusic;
    default: return nullptr;
    }
}

// Modes whose lights have no colour of their own show white (as the LED
// control's display colour has it): Random, Random Cycling, Wave, and Music
// where its register carries no colour.
bool WhiteOnScreen(u8 mode, u16 version) {
    // Agrees with LookOf: exactly the modes whose look disables the wheel (kWhite and kOldMusic)
    // are shown white.
    return mode == LED_MODE_RANDOM || mode == LED_MODE_RANDOM_CYCLING || mode == LED_MODE_WAVE ||
           (mode == LED_MODE_MUSIC && !nv51::MusicHasColour(version));
}

}  // namespace

// ---- the speed scale ----

u16 SpeedFromBar(int position, u8 mode) {
    // The position is clamped to 1..61680 first. Position 1 gives 61679 / 257 = 239 (truncated);
    // position 61680 gives 0, raised to 15; in Music, position 61000 gives 680. Outside Music, the
    // 257 positions of one step share one speed.
    int v = kSpeedBarMax - std::clamp(position, 1, kSpeedBarMax);
    if (mode != LED_MODE_MUSIC) v /= 257;
    return static_cast<u16>(std::max<int>(v, kSlowestSpeedShown));
}

int BarFromSpeed(u16 speed, u8 mode) {
    // Speeds of 15 and below count as 0 and land at the right end. Speed 100 outside Music gives
    // 61680 - 25700 = 35980, which SpeedFromBar maps back to 100. Speed 240 gives 0, clamped to 1.
    const int t = speed > kSlowestSpeedShown ? speed : 0;
    return std::clamp(mode == LED_MODE_MUSIC ? kSpeedBarMax - t : kSpeedBarMax - 257 * t, 1, kSpeedBarMax);
}

// ---- life cycle ----

TNorvikLedPanel::TNorvikLedPanel(TComponent* owner) : TBasePanel(owner) {
    // Each name must match a component or handler name of the layout that LoadLayout reads next.
    TLayoutBindings b;
    b.Component("imgBackgroung", imgBackgroung)
        .Component("imgColorWheel", imgColorWheel)
        .Component("imgOnOff", imgOnOff)
        .Component("lblChannel", lblChannel)
        .Component("cmbChannel", cmbChannel)
        .Component("lblEffect", lblEffect)
        .Component("imgDot1", imgDot1)
        .Component("cmbEffect", cmbEffect)
        .Component("lblStyle", lblStyle)
        .Component("imgDot2", imgDot2)
        .Component("cmbStyle", cmbStyle)
        .Component("lblSpeed", lblSpeed)
        .Component("trackSpeed", trackSpeed)
        .Component("lblSaturation", lblSaturation)
        .Component("trackSaturation", trackSaturation)
        .Component("imgCheckApplyAll", imgCheckApplyAll)
        .Component("lblApplyAll", lblApplyAll)
        .Component("imgDiscard", imgDiscard)
        .Component("imgApply", imgApply)
        .Component("lblDiscard", lblDiscard)
        .Component("lblApply", lblApply)
        .Component("Timer1", Timer1)
        .Component("Timer2", Timer2)
        .Handler("imgBackgroungMouseMove", this, &TNorvikLedPanel::imgBackgroungMouseMove)
        .Handler("imgOnOffClick", this, &TNorvikLedPanel::imgOnOffClick)
        .Handler("cmbChannelItemSelectionChanged", this, &TNorvikLedPanel::cmbChannelItemSelectionChanged)
        .Handler("cmbStyleItemSelectionChanged", this, &TNorvikLedPanel::cmbStyleItemSelectionChanged)
        .Handler("trackSpeedChange", this, &TNorvikLedPanel::trackSpeedChange)
        .Handler("trackSaturationChange", this, &TNorvikLedPanel::trackSaturationChange)
        .Handler("imgCheckApplyAllClick", this, &TNorvikLedPanel::imgCheckApplyAllClick)
        .Handler("Timer1Timer", this, &TNorvikLedPanel::Timer1Timer)
        .Handler("Timer2Timer", this, &TNorvikLedPanel::Timer2Timer);
    ui::LoadLayout(this, "Frmnorvikledpanel", b);
    ColorWheel = nullptr;
    Board = nullptr;
    CurrentChannel = 0;
    LedOn = true;
    ApplyAll = false;
    // Control must be set before InitUI and LoadState, which read records through it.
    if (!LedControl) LedControl = new TKvrLedControl();
    Control = LedControl;
    // InitUI creates Board and ColorWheel, which LoadState and RefreshModeControls use, so it must
    // come first.
    InitUI();
    LoadState();
    RefreshModeControls();
    // The watch and the worker are created only after the state is loaded.
    UserActions = new TUserActionWatch(this, [this](TControl* target) { CarryOutWaitingChoices(target); });
    WorkerThread = LedWorkerFactory([this](const TLedControlMethod& c) { return ExecuteCommand(c); });
}

// The worker is stopped and reset before ReleaseUI, which clears Control, the pointer
// ExecuteCommand dereferences.
TNorvikLedPanel::~TNorvikLedPanel() {
    // The close is the user's last action: a choice still waiting comes first.
    CarryOutWaitingChoices(nullptr);
    // Nothing may reach the colour wheel or the LED control once released.
    // A drag's last colour still waiting goes to the controller first.
    if (WorkerThread) WorkerThread->StopSendingLast();
    WorkerThread.reset();
    ReleaseUI();
}

// Only stored; no control is enabled or disabled here.
void TNorvikLedPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TNorvikLedPanel::PostInitUI() { return true; }

bool TNorvikLedPanel::InitUI() {
    // The maximum is set before any position is given, since BarFromSpeed positions reach up to
    // kSpeedBarMax.
    trackSpeed->SetMax(kSpeedBarMax);
    lblChannel->Hide();
    ShowThemePicture(imgBackgroung, L"MainPanel", 0, L"Normal");
    ShowThemePicture(imgOnOff, L"OnOffButton", 0, L"Normal");
    for (TSmoothComboBox* box : {cmbChannel, cmbEffect, cmbStyle}) SkinComboBox(ThemeConf, box);
    for (TSmoothTrackBar* bar : {trackSpeed, trackSaturation}) SkinTrackBar(ThemeConf, bar);
    const TColor main = static_cast<TColor>(ThemeConf->GetMainColor());
    lblChannel->Font()->SetColor(main);
    cmbChannel->ItemFont()->SetColor(main);
    cmbStyle->ItemFont()->SetColor(main);

    // BuildChannelList and BuildStyleList read AlwaysApplyAll, ReNameIndex and UnsupportModes from
    // ModelControl, so it is fetched first.
    ModelControl = ModelConf->GetModelControl();
    BuildChannelList();
    BuildStyleList();

    // The picture only marks the place; the wheel panel takes its top and left.
    imgColorWheel->Hide();
    ColorWheel = new TColorWheelPanel(this);
    ColorWheel->SetParent(this);
    ColorWheel->UpdateLayout();
    ColorWheel->SetTop(imgColorWheel->Top());
    ColorWheel->SetLeft(imgColorWheel->Left());
    ColorWheel->OnColorChanging = [this](u32 colour) { WheelColorChanging(colour); };
    ColorWheel->OnColorChanged = [this](u32 colour) { WheelColorChanged(colour); };

    Board = new TMotherboardPanel(this);
    Board->SetParent(this);
    Board->UpdateLayout();
    Board->SetTop(30);
    Board->SetLeft(70);
    Board->OnLockChannel = [this](int channel, const UnicodeString& name) { OnLockLedChannel(channel, name); };
    Board->OnUnlockChannel = [this](int channel) { OnUnlockLedChannel(channel); };
    Board->Show();
    return true;
}

// Keeps ChannelEntries parallel to the list rows. Each named channel gets a row, and the last row
// is kApplyAllEntry. Unnamed channels are skipped, so a row index need not equal its channel: with
// channel 1 unnamed, the entries start 0, 2. When the model always applies to all, the single row
// is kApplyAllEntry.
void TNorvikLedPanel::BuildChannelList() {
    cmbChannel->Items().clear();
    ChannelEntries.clear();
    if (!ModelControl->AlwaysApplyAll) {
        for (int channel = 0; channel < nv51::ChannelCount; ++channel) {
            const UnicodeString name = ModelConf->GetChannelName(channel);
            if (name.empty()) continue;
            cmbChannel->AddItem(L"  " + name);
            ChannelEntries.push_back(channel);
        }
        cmbChannel->AddItem(L"  Apply All");
    } else {
        const int named = ModelControl->ReNameIndex;
        const UnicodeString name = nv51::IsChannel(named) ? ModelConf->GetChannelName(named) : UnicodeString();
        cmbChannel->AddItem(name.empty() ? UnicodeString(L"  Apply All") : L"  " + name);
    }
    ChannelEntries.push_back(kApplyAllEntry);
    // Tall enough to show every row without scrolling.
    cmbChannel->DropDownHeight = TSmoothComboBox::ItemHeight * cmbChannel->ItemCount();
    cmbChannel->SetItemIndex(0);
}

void TNorvikLedPanel::BuildStyleList() {
    cmbStyle->Items().clear();
    const auto& unsupported = ModelControl->UnsupportModes;
    const auto music = unsupported.find(LED_MODE_MUSIC);
    // Music is unsupported only when UnsupportModes maps the Music code to the Music code.
    const bool noMusic = music != unsupported.end() && music->second == LED_MODE_MUSIC;
    for (const StyleEntry& style : kStyles) {
        TSmoothComboItem& item = cmbStyle->AddItem(style.Caption, style.Mode);
        if (style.Mode == LED_MODE_RANDOM_CYCLING || (style.Mode == LED_MODE_MUSIC && noMusic)) item.Visible = false;
    }
    cmbStyle->DropDownHeight = 0;  // as high as its shown entries
    cmbStyle->SetItemIndex(2);
}

void TNorvikLedPanel::ReleaseUI() {
    std::vector<u8> lit;
    for (u8 channel = 0; channel < nv51::ChannelCount; ++channel) {
        _KVR_LED_PROPERTY record;
        // A channel never read from the controller is stored only once the
        // user has set it.
        if (!ChannelRecord(channel, record) || !LedPropertyKnown(record) || record.Mode == LED_MODE_OFF) continue;
        // Off channels keep the record stored when they were switched off,
        // which switching them on again restores.
        *Config->GetLedProperty(channel) = record;
        lit.push_back(channel);
    }
    // Channels not saved here keep whatever the settings already hold for them.
    Config->SaveLedProperties(lit);  // one write: all of them or none
    delete ColorWheel;
    ColorWheel = nullptr;
    // With Control null, every later ChannelRecord call returns false.
    Control = nullptr;
}

bool TNorvikLedPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgBackgroung->Width(), imgBackgroung->Height());
    if (!cmbEffect->Visible()) {
        // The distance from the effect row to the style row; each later row moves up by it.
        const int up = cmbStyle->Top() - cmbEffect->Top();
        for (TControl* c : std::initializer_list<TControl*>{imgDot2, lblStyle, cmbStyle, lblSpeed, trackSpeed,
                                                            lblSaturation, trackSaturation})
            c->SetTop(c->Top() - up);
    }
    return true;
}

// ---- records ----

bool TNorvikLedPanel::ChannelRecord(int channel, _KVR_LED_PROPERTY& record) {
    // After ReleaseUI there is no control, so every read fails.
    if (!Control) return false;
    std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
    const _KVR_LED_PROPERTY* found = nullptr;
    // kCurrentRecord selects the current record; other values outside 0..255 give false.
    if (channel == kCurrentRecord) found = Control->GetCurrentProperty();
    else if (channel >= 0 && channel <= 0xFF) found = Control->GetChannelProperty(static_cast<u8>(channel));
    if (!found) return false;
    record = *found;
    return true;
}

int TNorvikLedPanel::ChannelOfEntry(int index) const {
    // Returns -2 so an index outside the list stays distinct from kApplyAllEntry (-1).
    return index >= 0 && index < static_cast<int>(ChannelEntries.size()) ? ChannelEntries[static_cast<size_t>(index)] : -2;
}

int TNorvikLedPanel::EntryOfChannel(int channel) const {
    const auto at = std::find(ChannelEntries.begin(), ChannelEntries.end(), channel);
    // kApplyAllEntry is refused even though it is stored, so only real channels are found.
    return at == ChannelEntries.end() || channel == kApplyAllEntry ? -1 : static_cast<int>(at - ChannelEntries.begin());
}

void TNorvikLedPanel::SelectChannelEntry() {
    // The panel's own selection: the list reports nothing for it.
    cmbChannel->SetItemIndex(ApplyAll ? cmbChannel->ItemCount() - 1 : EntryOfChannel(CurrentChannel));
}

// ---- display ----

void TNorvikLedPanel::PreviewZone(int channel, u8 red, u8 green, u8 blue) {
    // A channel with no model item shows nothing. A zone with RGB 0 always shows its model's
    // default colour, whatever colour is passed.
    const TModelItem* item = ModelConf->FindItemByChannel(channel);
    if (!item) return;
    if (item->RGB == 0) {
        const BgrColor fixed = ColorFromValue(static_cast<u32>(item->DefaultColor));
        red = fixed.Red, green = fixed.Green, blue = fixed.Blue;
    }
    Board->SetZoneColor(red, green, blue, channel);
}

// Channels without a record or a colour keep their current look on the board.
void TNorvikLedPanel::PreviewEveryChannel() {
    for (u8 channel = 0; channel < nv51::ChannelCount; ++channel) {
        _KVR_LED_PROPERTY record;
        u8 red = 0, green = 0, blue = 0;
        if (ChannelRecord(channel, record) && Control->GetColor(&record, &red, &green, &blue))
            PreviewZone(channel, red, green, blue);
    }
}

void TNorvikLedPanel::LoadState() {
    ApplyAll = Control->GetApplyAll();
    Board->SetApplyAll(ApplyAll);
    PreviewEveryChannel();
    _KVR_LED_PROPERTY current;
    if (ChannelRecord(kCurrentRecord, current)) {
        // LockChannel starts at the current channel too, so EditedChannel names it while ApplyAll
        // is on.
        CurrentChannel = LockChannel = current.Index;
        LedOn = current.Mode != LED_MODE_OFF;
    }
    // A channel the list does not name (another program selected it) would
    // be edited unseen: the first listed channel is taken, on the controller too.
    const int first = ChannelOfEntry(0);
    // Only a real channel (not kApplyAllEntry or -2) in the first row is taken, and only outside
    // ApplyAll.
    if (!ApplyAll && EntryOfChannel(CurrentChannel) < 0 && nv51::IsChannel(static_cast<u32>(first)))
        OnLockLedChannel(first, L"");
    ShowLedOnOff(LedOn);
    ShowApplyAllState(ApplyAll);
    ShowChannelName(CurrentChannel);
    SelectChannelEntry();
}

void TNorvikLedPanel::RefreshModeControls() {
    _KVR_LED_PROPERTY record;
    if (ChannelRecord(EditedChannel(), record)) UpdateModeControls(record.Mode);
}

void TNorvikLedPanel::ShowBars(const _KVR_LED_PROPERTY& record) {
    MovingBars = true;
    trackSpeed->SetPosition(BarFromSpeed(record.Speed, record.Mode));
    trackSaturation->SetPosition(record.Saturation);
    MovingBars = false;
}

void TNorvikLedPanel::UpdateModeControls(u8 mode) {
    // Off selects row 0. Modes from Static on select mode - LED_MODE_STATIC, so Wave, seven above
    // Static, selects row 7. Other codes clear the selection.
    cmbStyle->SetItemIndex(mode == LED_MODE_OFF ? 0 : mode >= LED_MODE_STATIC ? mode - LED_MODE_STATIC : -1);
    const auto showRows = [this](bool speed, bool saturation) {
        lblSpeed->SetVisible(speed);
        trackSpeed->SetVisible(speed);
        lblSaturation->SetVisible(saturation);
        trackSaturation->SetVisible(saturation);
    };
    const auto showStyleRow = [this](bool shown) {
        for (TControl* c : std::initializer_list<TControl*>{cmbStyle, lblStyle, imgDot2}) c->SetVisible(shown);
    };
    if (mode == LED_MODE_OFF) {
        showStyleRow(false);
        showRows(false, false);
        ShowLedOnOff(false);
    } else {
        ShowLedOnOff(true);
        showStyleRow(true);
        // A mode without a look leaves the wheel and rows as they were.
        if (const ModeLook* look = LookOf(mode, nv51::MusicHasColour(Control->GetVersion()))) {
            // Cycling keeps only the wheel's bars usable.
            if (look->Wheel == WheelLook::BarsOnly) ColorWheel->SetWheelEnabled(false, true);
            else ColorWheel->SetEnabled(look->Wheel == WheelLook::Enabled);
            showRows(look->Speed, look->Saturation);
        }
    }

    const int channel = EditedChannel();
    _KVR_LED_PROPERTY record;
    const bool haveRecord = ChannelRecord(channel, record);
    // A zone drawn in a fixed colour takes none from the wheel.
    const TModelItem* item = ModelConf->FindItemByChannel(channel);
    // Under ApplyAll the wheel stays usable whatever the edited zone is.
    const bool wheelAllowed = ApplyAll || !item || item->RGB != 0;
    if (!wheelAllowed) ColorWheel->SetEnabled(false);
    // Without a record, only the controls' visibility and enabling change; no value is shown.
    if (!haveRecord) return;

    u8 red = record.Red, green = record.Green, blue = record.Blue;
    // White modes put white on the wheel only outside ApplyAll. Off shows black on the board and
    // leaves the wheel alone.
    if (WhiteOnScreen(mode, Control->GetVersion())) {
        red = green = blue = 255;
        if (!ApplyAll) ColorWheel->SetColorWheelPanelColor(red, green, blue, true);
    } else if (mode == LED_MODE_OFF) {
        red = green = blue = 0;
    } else {
        ColorWheel->SetColorWheelPanelColor(red, green, blue, true);
    }
    // Under ApplyAll, every channel's zone takes the edited channel's colour.
    if (ApplyAll)
        for (int c = 0; c < nv51::ChannelCount; ++c) PreviewZone(c, red, green, blue);
    else
        PreviewZone(channel, red, green, blue);
    ShowBars(record);
}

void TNorvikLedPanel::PreviewCurrentChannel() {
    _KVR_LED_PROPERTY record;
    if (!ChannelRecord(CurrentChannel, record)) return;
    // Under ApplyAll, a white mode changes nothing on the board.
    if (WhiteOnScreen(record.Mode, Control->GetVersion())) {
        if (!ApplyAll) PreviewZone(CurrentChannel, 255, 255, 255);
        return;
    }
    PreviewZone(CurrentChannel, record.Red, record.Green, record.Blue);
}

void TNorvikLedPanel::ShowLedOnOff(bool on) {
    ShowThemePicture(imgOnOff, L"OnOffButton", 0, on ? L"Normal" : L"Selected");
    for (TControl* c : std::initializer_list<TControl*>{cmbEffect, cmbStyle, trackSpeed, trackSaturation}) c->SetEnabled(on);
    ColorWheel->SetEnabled(on);
    // While off, the channel list stays usable only outside ApplyAll.
    cmbChannel->SetEnabled(on || !ApplyAll);
    TDebugConsole::Instance(false)->WriteLineA(on ? "LED ON" : "LED OFF");
}

void TNorvikLedPanel::ShowApplyAllState(bool on) {
    ShowThemePicture(imgCheckApplyAll, L"CheckBox", 0, on ? L"Selected" : L"Normal");
    TDebugConsole::Instance(false)->WriteLineA(on ? "Apply All: ON" : "Apply All: OFF");
}

void TNorvikLedPanel::ShowChannelName(int channel) {
    // A negative channel shows channel 0's name.
    lblChannel->SetCaption(ApplyAll ? UnicodeString(L"Apply to all") : ModelConf->GetChannelName(std::max(channel, 0)));
}

// ---- the worker's side ----

bool TNorvikLedPanel::ExecuteCommand(const TLedControlMethod& command) {
    // Window work stays on the UI thread; dropped once the panel is gone.
    if (command.Method == LCM_SET_MODE) PostCall(Handle(), [this] { RefreshModeControls(); });
    // The lock is held through Apply, so the UI cannot change the record while the controller's
    // values come back into it.
    std::lock_guard<std::recursive_mutex> hold(Control->LedControlLock);
    TLedControlMethod copy = command;
    _KVR_LED_PROPERTY* record = Control->GetChannelProperty(command.Property.Index);
    // Commands other than property writes, and writes for a channel with no record, go straight to
    // Apply.
    if (command.Method != LCM_WRITE_PROPERTY || !record) return Control->Apply(&copy);
    // The record as the UI left it, before the controller's values replace it.
    const _KVR_LED_PROPERTY shown = *record;
    // A property write carries the channel's mode of the moment it was
    // queued. When the UI has set the channel's mode itself since (off, a
    // style), setting that mode again would undo the user's choice: the
    // values go into their mode's register only, the channel keeps its mode.
    if (shown.Mode != command.Property.Mode) {
        const bool sent = Control->WriteProperty(&copy.Property);
        *record = shown;
        return sent;
    }
    const bool sent = Control->Apply(&copy);
    // Apply refills the record; the fields the user changed after queuing are restored over it.
    KeepNewerEdits(*record, command.Property, shown);
    return sent;
}

void KeepNewerEdits(_KVR_LED_PROPERTY& record, const _KVR_LED_PROPERTY& sent, const _KVR_LED_PROPERTY& shown) {
    // Colour is compared and restored as one unit. If only Red differs (sent 10, shown 20), all
    // three components are taken from shown.
    if (shown.Red != sent.Red || shown.Green != sent.Green || shown.Blue != sent.Blue) {
        record.Red = shown.Red;
        record.Green = shown.Green;
        record.Blue = shown.Blue;
    }
    if (shown.Speed != sent.Speed) record.Speed = shown.Speed;
    if (shown.Saturation != sent.Saturation) record.Saturation = shown.Saturation;
}
