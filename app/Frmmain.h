#pragma once
// TMainForm: Velarin's only main window.
//
// Construction opens the hardware access (the I/O driver and the ACPI
// tables); create loads the model, theme and settings catalogues; first
// show runs the start-up checks (known board model, theme and settings
// present, the maker's board, the driver's board check, the AMD chipset
// fix-up), creates the LED control object, offers a firmware update, builds
// the skinned panels and warns about an old audio driver. Any failed check
// shows a message box and closes the window, which ends the program. A
// theme without the pictures the window needs to be moved and closed fails
// like one that did not load. Once the catalogues are in, message boxes
// take the theme's look.
// Closing releases everything in a fixed order (ReleaseAll).
//
// First show runs before the window becomes visible. While it waits (the
// firmware update dialog lets the message loop run while Tolvane works),
// close requests are held back and carried out once first show has
// finished, so nothing that first show goes on to use is released under it.
// A message box waiting for its answer then is answered as Escape answers
// it, and so is every box first show shows after (its text goes to
// standard error): a close request always closes.
#include <string>

#include "base/Strings.h"
#include "base/Types.h"
#include "lighting/Config.h"
#include "ui/ApplicationEvents.h"
#include "ui/Forms.h"
#include "ui/Timer.h"

class TTitlePanel;
class TNorvikLedPanel;
class TZentLedPanel;
class TMessageBoxPanel;
class TFirmwareUpdateForm;
class TKvrLedControl;

// The window's see-through colour (a class-library colour value: red 0xD8,
// green 0xD6, blue 0xCF).
inline constexpr TColor kWindowKeyColor = 0xCFD6D8;

// The start-up message boxes.
inline constexpr const wchar_t* kNotForThisPlatform = L"This utility is not for this platform!";
inline constexpr const wchar_t* kErrorConfig = L"Error 0xFFFC";
inline constexpr const wchar_t* kErrorNotMakersBoard = L"Error 0xFFFE";

// The chipset dword whose bit 16 first show sets on AMD processors.
inline constexpr u64 kAmdFixupAddress = 0xFED80300;
inline constexpr u32 kAmdFixupBit = 0x10000;

// The audio driver version below which the notice is shown, and the name
// used when the driver's entry gives none.
inline constexpr const wchar_t* kAudioDriverMinimum = L"6.0.1.8004";
inline constexpr const wchar_t* kAudioDriverDefaultName = L"Realtek High Definition Audio Driver";

class TMainForm : public TForm {
public:
    explicit TMainForm(TComponent* owner);
    // Releases what ReleaseAll did not (a window destroyed without closing).
    ~TMainForm() override;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Timer1Timer(TObject* Sender);
    void ApplicationEvents1Message(TMsg& Msg, bool& Handled);

    // Builds the window's look and its panels.
    void CreatePanels();
    // Releases, in order: title panel, lighting panel, LED control, strip
    // panel, GDI+, ACPI, driver request object. Each step skips what is
    // gone, so it may run more than once.
    void ReleaseAll();

    // ---- panel callbacks ----
    void TitleTabChanged(int tab);
    void TitleMinimize();
    void TitleClose();
    void MessageBoxClosed();
    // Minimises the window through its own system command.
    void Minimize();

    TTimer* Timer1 = nullptr;
    TApplicationEvents* ApplicationEvents1 = nullptr;

    // Set by FormCreate when a catalogue did not load.
    bool ConfigFailed = false;

private:
    // The theme loaded and has every picture the window cannot do without.
    bool ThemeUsable();
    // First show's steps; a failed check shows its box and closes the window.
    void RunFirstShow();
    bool CheckMakersBoard();
    void FixUpAmdChipset();
    void OfferFirmwareUpdate();
    void ShowAudioDriverNotice();
    // The start-up message box, then the close.
    void FailStart(const wchar_t* caption);

    bool FirstShowDone = false;
    bool FirstShowRunning = false;
    bool CloseDeferred = false;
};

// ---- start-up decisions, on plain values ----

// True when the settings ask for a version (Check not 0xFFFF, a file
// named) and the controller needs it: it answers a lower version, or one
// whose major is 0xFF (an erased version word: no firmware), or its flash
// was left incomplete (`flashIncomplete`: the flasher's record is there),
// whatever it answers. A controller that does not answer while no flash was
// left incomplete is left alone: a bus that fails or an SMBus lock held too
// long look the same from here as an empty flash.
bool FirmwareUpdateDue(bool controllerAnswered, u16 version, bool flashIncomplete, const _FIRMWARE_CHK& check);

// True when `version` is older than `minimum`, comparing the dotted numbers
// one by one (a missing number counts as 0); empty text is older than any.
bool AudioDriverOlder(const UnicodeString& version, const UnicodeString& minimum);

// The notice's text for the audio driver `name` and `version`.
UnicodeString AudioDriverNoticeText(const UnicodeString& name, const UnicodeString& version);

// ---- Velarin's process-wide references; null until set, and whoever
// destroys the object clears its reference ----
extern TMainForm* MainForm;
extern TTitlePanel* TitlePanel;
extern TNorvikLedPanel* NorvikLedPanel;
extern TZentLedPanel* ZentLedPanel;
extern TMessageBoxPanel* MessageBoxPanel;
extern TKvrLedControl* LedControl;
