/*
 * Drives a light strip from its own tab, beside a picture of the machine. A user choice changes
 * the panel's Mode, Speed, Red, Green, Blue or On at once and starts Timer1. Its tick sends them
 * through the strip control and saves them, per mode, in the strip's configuration record. A user
 * action on a control outside the one that started the wait carries out the waiting tick first.
 * Construction restores the stored mode and colour; teardown sends the last state once more and
 * releases the control.
 */
#include "app/Frmzentledpanel.h"

#include <cstdio>
#include <string>

#include "app/Frmcolorwheelpanel.h"
#include "app/Panelskin.h"
#include "app/Useractions.h"
#include "common/Debugconsole.h"
#include "lighting/Zentledcontrol.h"
#include "ui/Layout.h"

// One value for every TZentLedPanel, kept from one panel to the next; it is -1 only until the
// first selection report is recorded.
int TZentLedPanel::LastStyleIndex = -1;

namespace {

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

constexpr int kEffectDropDownHeight = 50;

// The style list: entry i is style number i + 1.
struct StripStyle {
    const wchar_t* Caption;
    int Mode;        // the mode sent
    bool Colour;     // the colour wheel is used
    bool Speed;      // the speed row is shown
};
// Styles 1 to 4 send modes 1 to 4. Rainbow sends kStripRainbow and is the only style that leaves
// the colour wheel unused; Static is the only one without a speed row.
constexpr StripStyle kStyles[] = {
    {L"  Static", 1, true, false},       {L"  Breathing", 2, true, true}, {L"  Marquee Left", 3, true, true},
    {L"  Marquee Right", 4, true, true}, {L"  Rainbow", kStripRainbow, false, true},
};
constexpr int kStyleCount = static_cast<int>(std::size(kStyles));

// Two upper-case hex digits of the low byte; for example, 0x1AB gives "AB".
std::string Hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

}  // namespace

// ---- the machine picture ----

TZentrafixPanel::TZentrafixPanel(TComponent* owner) : TBasePanel(owner) {
    ui::LoadLayout(this, "Frmzentrafixpanel",
                   TLayoutBindings().Component("imgBackgroung", imgBackgroung).Component("imgMotherboard", imgMotherboard));
    InitUI();
}

TZentrafixPanel::~TZentrafixPanel() { ReleaseUI(); }

void TZentrafixPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TZentrafixPanel::InitUI() { return true; }

void TZentrafixPanel::ReleaseUI() {}

bool TZentrafixPanel::PostInitUI() { return true; }

bool TZentrafixPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgMotherboard->Width(), imgMotherboard->Height());
    return true;
}

// ---- the strip tab ----

int TZentLedPanel::StyleOfMode(int mode) {
    // Mode 5 and kStripRainbow both give style 5, and modes 1 to 4 give their own style. Anything
    // else, off included, gives 0, which ApplyStyle and ShowOnOff treat as no entry.
    if (mode == 5 || mode == kStripRainbow) return 5;
    return mode >= 1 && mode <= 4 ? mode : 0;
}

// Style 5 gives kStripRainbow, not 5; a style outside 1 to 5 gives 0.
int TZentLedPanel::ModeOfStyle(int style) { return style >= 1 && style <= kStyleCount ? kStyles[style - 1].Mode : 0; }

TZentLedPanel::TZentLedPanel(TComponent* owner) : TBasePanel(owner) {
    TLayoutBindings b;
    b.Component("imgBackgroung", imgBackgroung)
        .Component("imgColorWheel", imgColorWheel)
        .Component("imgOnOff", imgOnOff)
        .Component("lblChannel", lblChannel)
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
        .Handler("cmbStyleItemSelectionChanged", this, &TZentLedPanel::cmbStyleItemSelectionChanged)
        .Handler("imgOnOffClick", this, &TZentLedPanel::imgOnOffClick)
        .Handler("trackSpeedChange", this, &TZentLedPanel::trackSpeedChange)
        .Handler("trackSpeedMouseUp", this, &TZentLedPanel::trackSpeedMouseUp)
        .Handler("Timer1Timer", this, &TZentLedPanel::Timer1Timer);
    ui::LoadLayout(this, "Frmzentledpanel", b);
    // StripConf may be null: LoadCurrent and SaveCurrent then do nothing, and Mode starts at 1.
    StripConf = Config->GetZentrafixConf();
    On = true;
    Speed = 0;
    // InitUI must run before ApplyStyle and ShowColour below, since it creates the colour wheel
    // they use.
    InitUI();
    PostInitUI();
    StripControl = TZentLEDControl::Instance();
    Mode = StripConf ? StripConf->Mode : 1;
    if (Mode < 0) Mode = 1;
    // A stored mode of 0 skips the restore: colour, speed and On keep what they held, and
    // ApplyStyle(0) hides the speed row.
    if (Mode != 0) {
        LoadCurrent();
        cmbStyle->SetItemIndex(StyleOfMode(Mode) - 1);
        trackSpeed->SetPosition(Speed);
        Console()->WriteStatusA("zENTRAFIX Restore",
                                ("Mode:" + std::to_string(Mode) + ", Speed:" + std::to_string(Speed)).c_str(), 10);
    }
    // ApplyStyle rewrites Mode from the style table, so a stored mode 5 becomes kStripRainbow
    // here.
    ApplyStyle(StyleOfMode(Mode));
    ShowColour();
    // Stored as switched off: off as switching off leaves it (mode 0 is
    // what a tick or the close sends; switching on restores the mode).
    if (!On) Mode = kStripOff;
    ShowOnOff(On);
    UserActions = new TUserActionWatch(this, [this](TControl* target) { CarryOutWaitingChange(target); });
}

TZentLedPanel::~TZentLedPanel() {
    CarryOutWaitingChange(nullptr);  // the close comes after it
    ReleaseUI();
}

void TZentLedPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TZentLedPanel::InitUI() {
    ShowThemePicture(imgBackgroung, L"MainPanel", 0, L"Normal");
    ShowThemePicture(imgOnOff, L"OnOffButton", 0, L"Normal");
    for (TSmoothComboBox* box : {cmbEffect, cmbStyle}) SkinComboBox(ThemeConf, box);
    for (TSmoothTrackBar* bar : {trackSpeed, trackSaturation}) SkinTrackBar(ThemeConf, bar);
    const TColor main = static_cast<TColor>(ThemeConf->GetMainColor());
    lblChannel->Font()->SetColor(main);
    cmbStyle->ItemFont()->SetColor(main);

    // The effect row stays hidden: the rows below move up into its place.
    const int up = imgDot2->Top() - imgDot1->Top();
    imgDot2->SetTop(imgDot1->Top());
    for (TControl* c : std::initializer_list<TControl*>{lblStyle, cmbStyle, lblSpeed, trackSpeed, lblSaturation,
                                                        trackSaturation})
        c->SetTop(c->Top() - up);

    cmbEffect->Items().clear();
    cmbEffect->AddItem(L"  Default");
    cmbEffect->DropDownHeight = kEffectDropDownHeight;
    cmbEffect->SetItemIndex(0);
    cmbStyle->Items().clear();
    for (const StripStyle& style : kStyles) cmbStyle->AddItem(style.Caption);
    cmbStyle->DropDownHeight = 0;  // as high as its entries
    cmbStyle->SetItemIndex(0);

    MachinePanel = new TZentrafixPanel(this);
    MachinePanel->SetParent(this);
    MachinePanel->UpdateLayout();
    MachinePanel->SetTop(80);
    MachinePanel->SetLeft(70);
    MachinePanel->Show();

    // The layout's wheel picture is hidden and a live colour wheel panel takes its place at (540,
    // 0). The wheel's reports arrive in WheelColorChanged.
    imgColorWheel->Hide();
    ColorWheel = new TColorWheelPanel(this);
    ColorWheel->SetParent(this);
    ColorWheel->UpdateLayout();
    ColorWheel->SetTop(0);
    ColorWheel->SetLeft(540);
    ColorWheel->OnColorChanged = [this](u32 colour) { WheelColorChanged(colour); };
    ColorWheel->Show();
    return true;
}

void TZentLedPanel::ReleaseUI() {
    delete ColorWheel;
    ColorWheel = nullptr;
    delete MachinePanel;
    MachinePanel = nullptr;
    // Both children are gone before the final send. StripControl is cleared afterwards, so a
    // second call sends and releases nothing.
    if (!StripControl) return;
    // The last state once more, framed by the marker.
    StripControl->Send(Mode, Speed, Red, Green, Blue, true, true);
    StripControl = nullptr;
    TZentLEDControl::Release();
}

bool TZentLedPanel::PostInitUI() {
    Initialized = true;
    return true;
}

bool TZentLedPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgBackgroung->Width(), imgBackgroung->Height());
    return true;
}

// ---- state ----

_ZENTRAFIX_MODE& TZentLedPanel::StoredMode(int mode) {
    // Modes below 1 use record 1, and the caller must already have checked that StripConf is set.
    // Index is stamped so each record returned names its mode.
    if (mode < 1) mode = 1;
    _ZENTRAFIX_MODE& stored = StripConf->Modes[mode];
    stored.Index = mode;
    return stored;
}

void TZentLedPanel::LoadCurrent() {
    if (!StripConf) return;
    // On is only ever turned off here; callers that need it on set it themselves.
    Mode = StripConf->Mode < 1 ? 1 : StripConf->Mode;
    const _ZENTRAFIX_MODE& stored = StoredMode(Mode);
    Red = stored.Red, Green = stored.Green, Blue = stored.Blue;
    Speed = stored.Speed;
    if (StripConf->Off == 1) On = false;
}

// Unlike LoadCurrent, Mode and On stay as they are; only the given mode's stored colour and speed
// are read.
void TZentLedPanel::LoadMode(int mode) {
    if (!StripConf) return;
    const _ZENTRAFIX_MODE& stored = StoredMode(mode);
    Red = stored.Red, Green = stored.Green, Blue = stored.Blue;
    Speed = stored.Speed;
}

void TZentLedPanel::SaveCurrent() {
    if (!StripConf) return;
    Console()->WriteTimed("Default Mode", static_cast<u16>(StripConf->Mode), true);
    // This never stores 0 as the default mode, so the mode restored at start-up stays the last
    // nonzero one.
    if (Mode != 0) StripConf->Mode = Mode;
    StripConf->Off = On ? 0 : 1;
    // Mode 0 (off) keeps its colour and speed in a record of its own.
    _ZENTRAFIX_MODE& stored = StripConf->Modes[Mode];
    stored.Index = Mode;
    stored.Red = Red, stored.Green = Green, stored.Blue = Blue;
    stored.Speed = Speed;
    Config->SaveZentrafixConf();
}

// ---- display ----

void TZentLedPanel::ApplyStyle(int style) {
    // Example: style 5 disables the wheel, shows the speed row and sets Mode to kStripRainbow;
    // style 1 hides the speed row.
    if (style >= 1 && style <= kStyleCount) {
        const StripStyle& s = kStyles[style - 1];
        ColorWheel->SetEnabled(s.Colour);
        lblSpeed->SetVisible(s.Speed);
        trackSpeed->SetVisible(s.Speed);
        Mode = s.Mode;
    } else if (style == 0) {
        lblSpeed->Hide();
        trackSpeed->Hide();
    } else {
        return;
    }
    Console()->WriteStatusA("Mode", std::to_string(Mode).c_str(), 14);
}

void TZentLedPanel::ShowStyle(int style) {
    cmbStyle->SetItemIndex(style - 1);  // the panel's own selection: no report
    trackSpeed->SetPosition(Speed);
    ApplyStyle(style);
}

void TZentLedPanel::ShowColour() { ColorWheel->SetColorWheelPanelColor(Red, Green, Blue, true); }

void TZentLedPanel::ShowOnOff(bool on) {
    ShowThemePicture(imgOnOff, L"OnOffButton", 0, on ? L"Normal" : L"Selected");
    for (TControl* c : std::initializer_list<TControl*>{cmbEffect, cmbStyle, trackSpeed, trackSaturation})
        c->SetEnabled(on);
    Console()->WriteLineA(on ? "LED TURN ON" : "LED TURN OFF");
    // Rainbow takes no colour: switching on leaves its wheel disabled.
    const int style = StyleOfMode(Mode);
    // Style 0 is tested first so kStyles is never indexed at -1; with no style, the wheel follows
    // On alone.
    ColorWheel->SetEnabled(on && (style == 0 || kStyles[style - 1].Colour));
}

void TZentLedPanel::StartApplyTimer(TControl* from) {
    // The source is remembered so that further actions inside it do not force the send early.
    WaitingFrom = from;
    Timer1->SetEnabled(true);
}

void TZentLedPanel::CarryOutWaitingChange(TControl* target) {
    // A waiting tick is carried out at once when the action's target lies outside WaitingFrom.
    if (Timer1->Enabled() && !PartOf(target, WaitingFrom)) Timer1Timer(Timer1);
}

// ---- handlers ----

void TZentLedPanel::cmbStyleItemSelectionChanged(TObject*, int, int Index) {
    // Repeats of the same entry are ignored; an index outside the style list is recorded but
    // applies nothing.
    if (Index == LastStyleIndex) return;
    // The list reports its selection when it drops down: the first report
    // only records it.
    if (LastStyleIndex != -1 && Index >= 0 && Index < kStyleCount) {
        const int style = Index + 1;
        // The chosen style brings back its own stored colour and speed before it is shown and
        // sent.
        LoadMode(ModeOfStyle(style));
        ApplyStyle(style);
        ShowColour();
        trackSpeed->SetPosition(Speed);
        StartApplyTimer(cmbStyle);
    }
    LastStyleIndex = Index;
}

void TZentLedPanel::imgOnOffClick(TObject*) {
    if (On) {
        On = false;
        // The save runs with On false, which stores the Off flag for the next start.
        Mode = kStripOff;
        SaveCurrent();
    } else {
        // Switching on returns to the stored default mode with its colour and speed, shown without
        // a selection report.
        LoadCurrent();
        On = true;
        ShowStyle(StyleOfMode(Mode));
        ShowColour();
        SaveCurrent();
    }
    ShowOnOff(On);
    StartApplyTimer();
}

// Dragging only updates Speed; the send waits for the left-button release.
void TZentLedPanel::trackSpeedChange(TObject*) { Speed = trackSpeed->Position(); }

void TZentLedPanel::trackSpeedMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button != mbLeft) return;
    Speed = trackSpeed->Position();
    StartApplyTimer();
}

void TZentLedPanel::WheelColorChanged(u32 colour) {
    const BgrColor c = ColorFromValue(colour);
    // Only the colour is stored; the tick sends it with the current Mode and Speed.
    Red = c.Red, Green = c.Green, Blue = c.Blue;
    StartApplyTimer();
}

void TZentLedPanel::Timer1Timer(TObject*) {
    Console()->WriteStatusA("Apply", ("Mode:" + std::to_string(Mode) + ", R:" + Hex2(Red) + " G:" + Hex2(Green) +
                                      " B:" + Hex2(Blue))
                                         .c_str(),
                            14);
    // Without a strip control nothing is sent and -1 is logged. The two flags are false here; only
    // ReleaseUI's final send sets them.
    const int result = StripControl ? StripControl->Send(Mode, Speed, Red, Green, Blue, false, false) : -1;
    Console()->WriteStatusA("Result", std::to_string(result).c_str(), 10);
    // Only a positive Mode is saved, so a send of mode 0 leaves the stored settings as they were.
    if (Mode > 0) SaveCurrent();
    // Disabling here also cancels the pending tick when CarryOutWaitingChange called this
    // directly.
    Timer1->SetEnabled(false);
}
