#pragma once
// TFirmwareUpdateForm: the borderless modal dialog of first show while the
// LED controller's firmware is older than the settings require, or its
// flash was left incomplete (FirmwareUpdateDue). It starts Tolvane from
// Velarin's own folder, without a console, blinks a red warning while
// Tolvane works, then reads the LED controller afresh: the update succeeded
// only when Tolvane ended with 0 and the controller answers with at least
// the version required; anything else is logged and shown in a box, with
// the dialog hidden first. When Tolvane cannot be started the dialog closes
// at once, the box says the update failed, and start-up goes on.
#include <string>
#include <vector>

#include "base/Strings.h"
#include "lighting/Config.h"
#include "os/Process.h"
#include "ui/Forms.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/SmoothLabel.h"
#include "ui/Timer.h"

class TKvrLedControl;

// The flasher's file in the program's folder.
inline constexpr const char* kFlasherName = "Tolvane";

// The caption of the update's message boxes.
inline constexpr const wchar_t* kFirmwareUpdateCaption = L"Firmware update";

// The path of the image `file` that the settings name, in the program
// folder. Empty when the name is refused (absolute, holding "..", "\" or a
// control character) or no such file lies there.
std::string FirmwareImagePath(const UnicodeString& file);

// Tolvane's argument vector for that image: {<program folder>/Tolvane,
// "/file=" + file}, Tolvane to run in the program folder. Empty where
// FirmwareImagePath is.
std::vector<std::string> FlasherArguments(const UnicodeString& file);

// The version word an image carries (nv51::ImageVersionOffset); false for
// an image too short to hold one.
bool ImageVersionWord(const std::vector<u8>& image, u16* version);

// True when the image that the settings name carries at least the version
// they require, so that flashing it can meet the requirement. Otherwise it
// is not to be flashed: the reason (a refused name, nothing there, a
// folder, a FIFO or device, a dangling or looping link, a file that cannot
// be read, holds no version or an older one) is logged and told in a box.
bool FirmwareImageMeetsCheck(const _FIRMWARE_CHK& check);

// True while the flasher's record of an incomplete flash is there: a job
// erased the controller's flash and did not verify a whole image after.
bool FlashLeftIncomplete();

// FirmwareUpdateDue for the controller as `control` read it.
bool ControllerUpdateDue(TKvrLedControl& control, const _FIRMWARE_CHK& check);

// Why an update did not bring the controller to `check`, from how Tolvane
// ended and the controller read afresh; empty when it did (Tolvane ended
// with 0 and the controller answers with a version not below `check`, and
// not with the major 0xFF of an erased version word).
std::string UpdateFailure(u32 exitCode, u32 endSignal, bool answered, u16 version, u16 check);

class TFirmwareUpdateForm : public TForm {
public:
    // Sized to its background picture; the timer is off until Tolvane runs.
    explicit TFirmwareUpdateForm(TComponent* owner);
    ~TFirmwareUpdateForm() override;

    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Waits for Tolvane, letting the program's messages run every 500 ms.
    void Timer1Timer(TObject* Sender);
    void Label3Click(TObject* Sender);

    // Starts Tolvane for the image and arms the timer; false (logged) when
    // it cannot start.
    bool StartFlasher(const UnicodeString& file);

    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TSmoothLabel* lblSpeed = nullptr;
    TSmoothLabel* AdvSmoothLabel1 = nullptr;
    TImage* Image2 = nullptr;
    TTimer* Timer1 = nullptr;

    bool Started = false;
    os::ProcessInformation ProcessInfo;
    // Tolvane's exit code once it has ended (STILL_ACTIVE before).
    u32 FlasherExitCode = os::STILL_ACTIVE;

private:
    // Replaces the process-wide LED control object with one read afresh.
    void ReadLedControlAfresh();
    // Reads the controller afresh and judges the update by it and by how
    // Tolvane ended.
    void ReportOutcome();
};

extern TFirmwareUpdateForm* FirmwareUpdateForm;
