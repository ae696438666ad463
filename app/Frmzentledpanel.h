#pragma once
// TZentLedPanel: the system builder's LED strip tab of the main window,
// built only when the strip answered on a serial port. A picture of the
// machine, the on/off button, the style list, the speed bar and the colour
// wheel.
//
// Every change only starts a one-shot 100 ms timer; its tick sends the
// panel's state as it is then, so a burst of changes gives one frame, and
// stores what it sent in the settings file under its mode (each mode keeps
// its own colour and speed). A change still waiting is sent and stored
// before anything else the user does (a press or a key anywhere in the
// window, the close), so that it is stored under the mode it was made in.
// Switching off sends mode 0 and keeps the mode last lit; switching on
// sends that mode again. When the panel goes it sends its last state once
// more, framed by the marker byte.
#include "app/Frmbasepanel.h"
#include "lighting/Config.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothLabel.h"
#include "ui/SmoothTrackBar.h"
#include "ui/Timer.h"

class TColorWheelPanel;
class TUserActionWatch;
class TZentLEDControl;

// The machine picture of the strip tab; its pictures come with its layout.
class TZentrafixPanel : public TBasePanel {
public:
    explicit TZentrafixPanel(TComponent* owner);
    ~TZentrafixPanel() override;

    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    // Sizes the panel to the machine picture.
    bool UpdateLayout() override;

    TImage* imgBackgroung = nullptr;
    TImage* imgMotherboard = nullptr;
};

// The strip modes the panel sends (5 is never sent).
inline constexpr int kStripOff = 0;
inline constexpr int kStripRainbow = 6;

class TZentLedPanel : public TBasePanel {
public:
    // Builds the panel from the stored strip state; sends nothing.
    explicit TZentLedPanel(TComponent* owner);
    // ReleaseUI: the last state goes to the strip.
    ~TZentLedPanel() override;

    void SetEnabled(bool enabled) override;
    // Theme pictures, the rows moved up into the effect row's place, the
    // lists, the machine picture and the colour wheel.
    bool InitUI() override;
    // Frees the wheel and the machine, sends the last state framed by the
    // marker and releases the strip link.
    void ReleaseUI() override;
    bool PostInitUI() override;
    bool UpdateLayout() override;

    // The style number (1 to 5) of a mode, the mode sent for a style number,
    // and the style list entry of a style number.
    static int StyleOfMode(int mode);
    static int ModeOfStyle(int style);
    // Shows what a style uses and makes its mode the one sent; 0 only
    // hides the speed row.
    void ApplyStyle(int style);
    void ShowOnOff(bool on);
    // Starts the apply timer; `from` is the list whose pick waits on it
    // (null for other changes).
    void StartApplyTimer(TControl* from = nullptr);
    // Sends and stores a change still waiting on the timer before the
    // user's next action, which goes to `target`: the list of a waiting
    // pick leaves it waiting (a quick series of picks sends only the last).
    void CarryOutWaitingChange(TControl* target);
    // The stored state: LoadCurrent takes the mode last lit with its colour
    // and speed (and the off flag), LoadMode the colour and speed of a mode.
    void LoadCurrent();
    void LoadMode(int mode);
    // Stores the state (the off flag, the mode when lit, the colour and
    // speed under the mode) in the settings file.
    void SaveCurrent();

    // ---- handlers ----
    void cmbStyleItemSelectionChanged(TObject* Sender, int PreviousIndex, int Index);
    void imgOnOffClick(TObject* Sender);
    void trackSpeedChange(TObject* Sender);
    void trackSpeedMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Timer1Timer(TObject* Sender);
    // The colour wheel's report at the end of a drag (0x00RRGGBB).
    void WheelColorChanged(u32 colour);

    // ---- the layout's components ----
    TImage* imgBackgroung = nullptr;
    TImage* imgColorWheel = nullptr;
    TImage* imgOnOff = nullptr;
    TSmoothLabel* lblChannel = nullptr;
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

    bool On = true;
    u8 Blue = 0, Green = 0, Red = 0;
    int Mode = 0;
    int Speed = 0;
    TZentLEDControl* StripControl = nullptr;
    _ZENTRAFIX_CONF* StripConf = nullptr;  // the settings file's; not owned
    TColorWheelPanel* ColorWheel = nullptr;
    TZentrafixPanel* MachinePanel = nullptr;
    TUserActionWatch* UserActions = nullptr;  // owned as a component
    TControl* WaitingFrom = nullptr;          // the list whose pick waits on the timer

    // The style list index last seen by its handler; -1 until the first
    // report (the list reports its selection when it drops down).
    static int LastStyleIndex;

private:
    // The stored record of a mode (below 1 counts as 1), added when absent.
    _ZENTRAFIX_MODE& StoredMode(int mode);
    void ShowStyle(int style);
    void ShowColour();
};
