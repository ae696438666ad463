/*
 * Decides whether the RGB LED controller needs new firmware, runs the external flasher on the
 * image the settings name, and waits for it while a label blinks. It then reads the controller
 * back to judge the result. FormShow re-reads the controller, asks ControllerUpdateDue and calls
 * StartFlasher, which enables Timer1 only when the process started. Timer1Timer then waits, calls
 * ReportOutcome and closes the form, which frees itself. ProcessInfo holds the flasher's process
 * handle, shared by the timer, FormCloseQuery and the destructor, and failures are shown in
 * system-modal boxes.
 */
#include "app/Frmfirmwareupdate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/Frmmain.h"
#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "lighting/Config.h"
#include "lighting/Kvrledcontrol.h"
#include "lighting/Nv51.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Objects.h"
#include "os/Semaphore.h"
#include "os/Utf8.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Layout.h"

// The destructor clears this only when it still points to this form.
TFirmwareUpdateForm* FirmwareUpdateForm = nullptr;

namespace {

// The length of each wait round, and so the half-period of the blinking warning label.
constexpr u32 WaitRoundMs = 500;

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

// Refuses a name that is empty, starts with '/', holds '..' or a backslash, or contains a control
// character. So fw.bin and sub/fw.bin pass, but sub/../fw.bin does not.
bool RefusedImageName(const UnicodeString& file) {
    return file.empty() || file[0] == L'/' || file.find(L"..") != UnicodeString::npos ||
           file.find(L'\\') != UnicodeString::npos ||
           std::any_of(file.begin(), file.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

// "1.4" for the version word 0x0104.
std::string VersionText(u16 word) { return std::to_string(word >> 8) + "." + std::to_string(word & 0xFF); }

void TellUser(const std::string& text) {
    // A system-modal box with no owner window, so it needs no form to be open.
    MessageBox(0, os::WideFromUtf8(text), kFirmwareUpdateCaption, MB_SYSTEMMODAL | MB_ICONWARNING);
}

// The path of a name FirmwareImagePath takes, whatever lies there.
std::string PathInProgramFolder(const UnicodeString& file) {
    return os::Utf8FromWide(GetAppDir()) + "/" + os::Utf8FromWide(file);
}

// What is wrong with `path` as an image file; empty for a regular file or
// a link to one.
std::string NotAFile(const std::string& path) {
    namespace fs = std::filesystem;
    // With ec passed in, the filesystem calls report errors instead of throwing.
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link passes this test and is caught
    // by the target tests below.
    if (!fs::exists(fs::symlink_status(path, ec))) return "is not in the program folder";
    const fs::file_status target = fs::status(path, ec);
    // status follows links, and a loop shows up only as this error code.
    if (ec == std::errc::too_many_symbolic_link_levels) return "is a link that leads round in a loop";
    if (!fs::exists(target)) return "is a link to a file that is not there";
    if (fs::is_directory(target)) return "is a folder";
    if (!fs::is_regular_file(target)) return "is not a regular file";
    return {};
}

// Why the image that the settings name cannot bring the controller to
// their check; empty when it can.
std::string FirmwareImageProblem(const _FIRMWARE_CHK& check) {
    const std::string name = os::Utf8FromWide(check.File);
    if (RefusedImageName(check.File))
        return "The firmware image \"" + name + "\" is not named as a file in the program folder";
    const std::string image = "The firmware image " + name;
    const std::string path = PathInProgramFolder(check.File);
    if (const std::string why = NotAFile(path); !why.empty()) return image + " " + why;
    std::vector<u8> bytes;
    u16 version = 0;
    std::error_code ec;
    // The size is checked before reading. If the size cannot be obtained, this test is skipped and
    // the read below decides.
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > nv51::FlashBytes)
        return image + " has " + std::to_string(size) + " bytes, more than the controller's flash holds (" +
               std::to_string(nv51::FlashBytes) + ")";
    if (!os::ReadWholeFile(path, bytes, nv51::FlashBytes)) return image + " cannot be read";
    if (!ImageVersionWord(bytes, &version)) return image + " holds no version";
    // Flashed, it would answer as a controller without firmware.
    if (nv51::NoFirmware(version))
        return image + " holds no version (its version word reads " + VersionText(version) + ")";
    // A version equal to the check passes.
    if (version < check.Check)
        return image + " holds version " + VersionText(version) + ", older than the " + VersionText(check.Check) +
               " required";
    return {};
}

// An update that was due and did not bring the controller to the settings'
// check; the debug console has said why.
void TellUpdateFailed() {
    MessageBox(0, L"The firmware of the RGB LED controller could not be updated.", kFirmwareUpdateCaption,
               MB_SYSTEMMODAL | MB_ICONERROR);
}

}  // namespace

std::string FirmwareImagePath(const UnicodeString& file) {
    // Returns empty for a refused name or when no file exists at the path.
    if (RefusedImageName(file)) return {};
    const std::string path = PathInProgramFolder(file);
    return os::FileExists(path) ? path : std::string();
}

std::vector<std::string> FlasherArguments(const UnicodeString& file) {
    if (FirmwareImagePath(file).empty()) return {};
    // The image is passed by its bare name. StartFlasher starts the process with the program
    // folder as its working folder, which is where that name resolves.
    return {os::Utf8FromWide(GetAppDir()) + "/" + kFlasherName, "/file=" + os::Utf8FromWide(file)};
}

bool ImageVersionWord(const std::vector<u8>& image, u16* version) {
    // Two bytes are needed at the offset; a shorter image returns false and leaves the version
    // untouched.
    if (image.size() < nv51::ImageVersionOffset + 2) return false;
    *version = nv51::VersionWord(image[nv51::ImageVersionOffset], image[nv51::ImageVersionOffset + 1]);
    return true;
}

bool FirmwareImageMeetsCheck(const _FIRMWARE_CHK& check) {
    // Logs the reason and warns the user whenever the image cannot meet the check.
    const std::string why = FirmwareImageProblem(check);
    if (why.empty()) return true;
    Console()->WriteStatusA("Firmware update", (why + ": not flashed").c_str(), 12);
    TellUser(why + ". The RGB LED controller was not updated.");
    return false;
}

bool FlashLeftIncomplete() { return os::RecordExists(nv51::IncompleteFlashRecord); }

bool ControllerUpdateDue(TKvrLedControl& control, const _FIRMWARE_CHK& check) {
    // Each call queries the controller for support and version, and checks whether the
    // incomplete-flash record exists.
    return FirmwareUpdateDue(control.IsSupported(), control.GetVersion(), FlashLeftIncomplete(), check);
}

std::string UpdateFailure(u32 exitCode, u32 endSignal, bool answered, u16 version, u16 check) {
    // Causes are tested in the order signal, exit code, silence, no firmware, too old, and the
    // first one found becomes the message. Exit code 0, no signal, an answering controller and a
    // version at or above the check that is not a no-firmware value give an empty string.
    if (endSignal != 0) return "Tolvane ended by signal " + std::to_string(endSignal);
    if (exitCode != 0) return "Tolvane failed with exit code " + std::to_string(exitCode);
    if (!answered) return "the controller does not answer";
    if (nv51::NoFirmware(version)) return "the controller reports " + VersionText(version) + ": no firmware";
    if (version < check)
        return "the controller reports " + VersionText(version) + ", below the " + VersionText(check) + " required";
    return {};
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
    // The form takes the size of its background picture; the timer stays off until a flasher has
    // started.
    SetWidth(Image1->Width());
    SetHeight(Image1->Height());
    Timer1->SetEnabled(false);
    Started = false;
}

TFirmwareUpdateForm::~TFirmwareUpdateForm() {
    // FormCloseQuery may already have closed the handle and marked it invalid.
    if (os::IsValidHandle(ProcessInfo.Process)) os::CloseHandle(ProcessInfo.Process);
    if (FirmwareUpdateForm == this) FirmwareUpdateForm = nullptr;
}

void TFirmwareUpdateForm::ReadLedControlAfresh() {
    // The new controller object is made before the old one is deleted.
    TKvrLedControl* fresh = new TKvrLedControl();
    delete LedControl;
    LedControl = fresh;
}

void TFirmwareUpdateForm::FormShow(TObject*) {
    ReadLedControlAfresh();
    const _FIRMWARE_CHK& check = *TConfig::Instance()->GetFirmwareCheck();
    if (ControllerUpdateDue(*LedControl, check)) {
        // Started becomes true only when an update is due and the flasher launched; a due update
        // that cannot start is reported as failed.
        Started = StartFlasher(check.File);
        if (!Started) TellUpdateFailed();
    }
    // Without Tolvane at work there is nothing to wait for.
    if (!Started) Close();
}

bool TFirmwareUpdateForm::StartFlasher(const UnicodeString& file) {
    const std::vector<std::string> args = FlasherArguments(file);
    // Empty arguments mean the name was refused or no file lies at its path.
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
    // The handler of the timer's first tick does the whole wait.
    Timer1->SetEnabled(true);
    return true;
}

void TFirmwareUpdateForm::Timer1Timer(TObject*) {
    // Disabled first so that the wait runs once and not again on every tick.
    Timer1->SetEnabled(false);
    bool warningShown = true;
    for (;;) {
        // Any result other than a timeout ends the wait, including a failed wait.
        const u32 waited = os::WaitForSingleObject(ProcessInfo.Process, WaitRoundMs);
        if (waited != os::WAIT_TIMEOUT) break;
        warningShown = !warningShown;
        AdvSmoothLabel1->SetVisible(warningShown);
        // Messages are processed between rounds so the window repaints and the label blinks, shown
        // and hidden in turn each round.
        Application->ProcessMessages();
    }
    // Left visible whatever state the blinking ended in.
    AdvSmoothLabel1->SetVisible(true);
    ReportOutcome();
    Close();
}

void TFirmwareUpdateForm::ReportOutcome() {
    // An unreadable exit code counts as 1, a failure; an unreadable end signal counts as none.
    u32 code = 1, signal = 0;
    if (!os::GetExitCodeProcess(ProcessInfo.Process, &code)) code = 1;
    if (!os::GetProcessEndSignal(ProcessInfo.Process, &signal)) signal = 0;
    FlasherExitCode = code;
    // The lighting goes on with what the controller now runs.
    ReadLedControlAfresh();
    // The outcome depends on the controller as read after flashing, not on the exit code alone.
    const std::string failure = UpdateFailure(code, signal, LedControl->IsSupported(), LedControl->GetVersion(),
                                              TConfig::Instance()->GetFirmwareCheck()->Check);
    if (failure.empty()) {
        Console()->WriteStatusA("Firmware update", "done", 10);
        return;
    }
    Console()->WriteStatusA("Firmware update", failure.c_str(), 12);
    // The dialog has nothing more to say: the box stands alone.
    Hide();
    TellUpdateFailed();
}

void TFirmwareUpdateForm::FormCloseQuery(TObject*, bool&) {
    // Closing and invalidating the handle here keeps the destructor from closing it a second time.
    if (Started && os::IsValidHandle(ProcessInfo.Process)) {
        os::CloseHandle(ProcessInfo.Process);
        ProcessInfo.Process = os::InvalidHandle;
    }
}

// caFree makes the form free itself after closing, which runs the destructor.
void TFirmwareUpdateForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TFirmwareUpdateForm::Label3Click(TObject*) { Close(); }
