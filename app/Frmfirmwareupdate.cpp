#include "app/Frmfirmwareupdate.h"

#include <algorithm>

#include "app/Frmmain.h"
#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "lighting/Config.h"
#include "lighting/Kvrledcontrol.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Semaphore.h"
#include "os/Utf8.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Layout.h"

TFirmwareUpdateForm* FirmwareUpdateForm = nullptr;

namespace {

constexpr u32 WaitRoundMs = 500;

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

bool RefusedImageName(const UnicodeString& file) {
    return file.empty() || file[0] == L'/' || file.find(L"..") != UnicodeString::npos ||
           file.find(L'\\') != UnicodeString::npos ||
           std::any_of(file.begin(), file.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

std::vector<std::string> FlasherArguments(const UnicodeString& file) {
    if (RefusedImageName(file)) return {};
    const std::string folder = os::Utf8FromWide(GetAppDir());
    const std::string name = os::Utf8FromWide(file);
    if (!os::FileExists(folder + "/" + name)) return {};
    return {folder + "/" + kFlasherName, "/file=" + name};
}

TFirmwareUpdateForm::TFirmwareUpdateForm(TComponent* owner) : TForm(owner) {
    TLayoutBindings b;
    b.Component("Image1", Image1)
        .Component("Label1", Label1)
        .Component("Label2", Label2)
        .Component("Label3", Label3)
        .Component("lblSpeed", lblSpeed)
        .Component("AdvSmoothLabel1", AdvSmoothLabel1)
        .Component("Image2", Image2)
        .Component("Timer1", Timer1)
        .Handler("FormShow", this, &TFirmwareUpdateForm::FormShow)
        .Handler("FormCloseQuery", this, &TFirmwareUpdateForm::FormCloseQuery)
        .Handler("FormClose", this, &TFirmwareUpdateForm::FormClose)
        .Handler("Timer1Timer", this, &TFirmwareUpdateForm::Timer1Timer)
        .Handler("Label3Click", this, &TFirmwareUpdateForm::Label3Click);
    ui::LoadLayout(this, "Frmfirmwareupdate", b);
    SetWidth(Image1->Width());
    SetHeight(Image1->Height());
    Timer1->SetEnabled(false);
    Started = false;
}

TFirmwareUpdateForm::~TFirmwareUpdateForm() {
    if (os::IsValidHandle(ProcessInfo.Process)) os::CloseHandle(ProcessInfo.Process);
    if (FirmwareUpdateForm == this) FirmwareUpdateForm = nullptr;
}

void TFirmwareUpdateForm::ReadLedControlAfresh() {
    TKvrLedControl* fresh = new TKvrLedControl();
    delete LedControl;
    LedControl = fresh;
}

void TFirmwareUpdateForm::FormShow(TObject*) {
    ReadLedControlAfresh();
    const _FIRMWARE_CHK& check = *TConfig::Instance()->GetFirmwareCheck();
    if (FirmwareUpdateDue(LedControl->IsSupported(), LedControl->GetVersion(), check)) Started = StartFlasher(check.File);
    // Without Tolvane at work there is nothing to wait for.
    if (!Started) Close();
}

bool TFirmwareUpdateForm::StartFlasher(const UnicodeString& file) {
    const std::vector<std::string> args = FlasherArguments(file);
    if (args.empty()) {
        Console()->WriteStatus(L"Firmware update", L"no usable image \"" + file + L"\" in the program folder", 12);
        return false;
    }
    if (!os::CreateProcess(args, os::Utf8FromWide(GetAppDir()), ProcessInfo)) {
        Console()->WriteStatusA("Firmware update", (args[0] + " cannot start: " +
                                                    os::FormatMessageText(os::GetLastError())).c_str(), 12);
        return false;
    }
    Console()->WriteStatusA("Firmware update", (args[0] + " " + args[1]).c_str(), 10);
    Timer1->SetEnabled(true);
    return true;
}

void TFirmwareUpdateForm::Timer1Timer(TObject*) {
    Timer1->SetEnabled(false);
    bool warningShown = true;
    for (;;) {
        const u32 waited = os::WaitForSingleObject(ProcessInfo.Process, WaitRoundMs);
        if (waited != os::WAIT_TIMEOUT) break;
        warningShown = !warningShown;
        AdvSmoothLabel1->SetVisible(warningShown);
        Application->ProcessMessages();
    }
    AdvSmoothLabel1->SetVisible(true);
    ReportOutcome();
    ReadLedControlAfresh();
    Close();
}

void TFirmwareUpdateForm::ReportOutcome() {
    u32 code = 1;
    if (!os::GetExitCodeProcess(ProcessInfo.Process, &code)) code = 1;
    FlasherExitCode = code;
    if (code == 0) {
        Console()->WriteStatusA("Firmware update", "done", 10);
        return;
    }
    Console()->WriteStatusA("Firmware update", ("Tolvane failed with exit code " + std::to_string(code)).c_str(), 12);
    MessageBox(0, L"The firmware of the RGB LED controller could not be updated.",
               L"Firmware update", MB_SYSTEMMODAL | MB_ICONERROR);
}

void TFirmwareUpdateForm::FormCloseQuery(TObject*, bool&) {
    if (Started && os::IsValidHandle(ProcessInfo.Process)) {
        os::CloseHandle(ProcessInfo.Process);
        ProcessInfo.Process = os::InvalidHandle;
    }
}

void TFirmwareUpdateForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TFirmwareUpdateForm::Label3Click(TObject*) { Close(); }
