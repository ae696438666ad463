#pragma once
// TFirmwareUpdateForm: the borderless modal dialog of first show while the
// LED controller's firmware is older than the settings require. It starts
// Tolvane from Velarin's own folder, without a console, blinks a red
// warning while Tolvane works, reads its exit status (a failure is shown
// and logged), reads the LED controller afresh and closes itself. When
// Tolvane cannot be started the dialog closes at once and start-up goes on.
#include <string>
#include <vector>

#include "base/Strings.h"
#include "os/Process.h"
#include "ui/Forms.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/SmoothLabel.h"
#include "ui/Timer.h"

// The flasher's file in the program's folder.
inline constexpr const char* kFlasherName = "Tolvane";

// Tolvane's argument vector for the image `file` that the settings name:
// {<program folder>/Tolvane, "/file=" + file}, Tolvane to run in the program
// folder. Empty when the name is refused (absolute, holding "..", "\" or a
// control character) or no such file lies in the program folder.
std::vector<std::string> FlasherArguments(const UnicodeString& file);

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
    void ReportOutcome();
};

extern TFirmwareUpdateForm* FirmwareUpdateForm;
