#include "flasher/Tolvane.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "flasher/Aaft.h"
#include "flasher/Biosversion.h"
#include "flasher/Commandline.h"
#include "flasher/Fileversion.h"
#include "flasher/Flasherstate.h"
#include "flasher/Icpflash.h"
#include "flasher/Icppins.h"
#include "flasher/Kvrprocess.h"
#include "flasher/Postflash.h"
#include "flasher/Stopsignals.h"
#include "os/Console.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Semaphore.h"
#include "os/Utf8.h"
#include "os/WriteAll.h"
#include "platform/Acpibase.h"
#include "platform/Smbiosbase.h"
#include "smbus/Smbus.h"

namespace {

const std::string Hyphens(70, '-');

void ShowBanner(const std::string& baseName, const std::string& version) {
    ConsoleWrite(Hyphens + "\n");
    ConsoleWrite("   " + baseName + " v" + version + "\n\r");
    ConsoleWrite(Hyphens + "\n");
}

// The image file opened for reading, its length in *size: only a regular
// file, and opened so that the open cannot block (a FIFO put in its place
// after the existence check would wait for a writer). Null when it is none.
std::FILE* OpenImageFile(const std::string& name, u64* size) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::FILE* file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    *size = static_cast<u64>(st.st_size);
    return file;
}

}  // namespace

bool ReadImageFile(const std::string& name) {
    u64 size = 0;
    std::FILE* file = OpenImageFile(name, &size);
    if (!file) {
        ConsoleLine("File not found: " + name);
        return false;
    }
    if (size == 0 || size > FlashSize) {
        std::fclose(file);
        ConsoleLine(size == 0 ? "File is empty: " + name
                              : FormatText("File too large: %s (%llu bytes; the flash holds %u)", name.c_str(),
                                           static_cast<unsigned long long>(size), FlashSize));
        return false;
    }
    ImageSize = static_cast<u32>(size);
    ConsoleWrite(FormatText("Reading file: %s...%u...", name.c_str(), ImageSize));
    const size_t got = std::fread(ImageBuffer, 1, ImageSize, file);
    const bool whole = got == ImageSize && std::fgetc(file) == EOF;
    std::fclose(file);
    if (!whole) {
        ConsoleLine("failed.");
        ConsoleLine("Cannot read file: " + name);
        ImageSize = 0;
        return false;
    }
    ConsoleLine("ok.");
    return true;
}

namespace {

void ReadJob(const std::string& name) {
    if (!IcpReadFlash()) {
        ErrorFlag = 1;
        return;
    }
    // The dump goes to the file the name stands for (a link's target), in
    // one step: a failed write leaves the old file.
    bool created = false;
    const bool written = !name.empty() && os::SaveFile(name, [&](int fd) {
        created = true;
        ConsoleWrite(FormatText("Writing file: %s...%u...", name.c_str(), FlashSize));
        return os::WriteAll(fd, ImageBuffer, FlashSize) == FlashSize;
    });
    if (!written) {
        if (created) ConsoleLine("failed.");
        // What the save found, when it says (a name that leads into the
        // sysroot, a read-only file system), as a detail.
        std::string note = name.empty() ? "" : os::LastErrorNote();
        if (!note.empty() && note.back() == '.') note.pop_back();
        ConsoleLine((created ? "Cannot write file: " : "Cannot create file: ") + name +
                    (note.empty() ? "" : " (" + note + ")"));
        ErrorFlag = 1;
        return;
    }
    ConsoleLine("ok.");
}

void InfoJob() {
    u8 version[2] = {};
    if (ReadRegisterExactly(CMD_VERSION, version, 2))
        ConsoleWrite(FormatText("\nFirmware Version: %d.%d\n", version[0], version[1]));
    else
        ConsoleWrite("\nFirmware Version: the controller did not answer\n");
    ConsoleWrite("Press any key to continue . . . ");
    os::ReadConsoleKey();
    ConsoleLine();
}

// A stop request ends the job as a failure once the flash operation it
// comes in has ended.
void ProgramJob() {
    if (!IcpProgramFlash() || StopRequested()) {
        ErrorFlag = 1;
        return;
    }
    if (!EraseOnly) SendCmdRpdHighLow();
    IcpPinOps.Init();
    if (IcpCheckLock() != 0) {
        ErrorFlag = 1;
        return;
    }
    if (!EraseOnly) {
        SendCmdRpdHighLow();
        SendCmdCpuType();
        ApplyBiosDefaultLed();
        if (!IsIntelPlatform) SendCmdBiosTimerCfg();
    }
    ConsoleWrite(FormatText("\nCheckSum: %X\n", ProgramChecksum));
}

void CreateSingletons() {
    TReadWrite::Instance()->SetNOCHKMB();
    TAcpiBase::Instance();
    TSmbiosBase::Instance();
    TSMBus::Instance();
    TAAFT::Instance();
}

// The programming link of the machine, held for one ICP job: a second
// flasher's pin traffic would cut into this one's erase, programming or
// verify, so it is refused instead. The system frees the hold of a process
// that dies.
class IcpLinkHold {
public:
    IcpLinkHold() : semaphore_(os::CreateSemaphore(IcpLinkSemaphoreName, 1, 1)) {
        if (semaphore_ == os::InvalidHandle) {
            refusal_ = "The ICP link's semaphore could not be created: " + os::LastErrorText();
            return;
        }
        switch (os::WaitForSingleObject(semaphore_, 0)) {
        case os::WAIT_OBJECT_0: taken_ = true; break;
        case os::WAIT_TIMEOUT: refusal_ = "The ICP link is in use by another program."; break;
        default: refusal_ = "The ICP link's semaphore could not be taken: " + os::LastErrorText(); break;
        }
    }
    ~IcpLinkHold() {
        if (taken_) os::ReleaseSemaphore(semaphore_, 1, nullptr);
        os::CloseHandle(semaphore_);
    }
    IcpLinkHold(const IcpLinkHold&) = delete;
    IcpLinkHold& operator=(const IcpLinkHold&) = delete;
    bool Taken() const { return taken_; }
    // Why the link is not held: the line the job is refused with.
    const std::string& Refusal() const { return refusal_; }

private:
    os::Handle semaphore_;
    bool taken_ = false;
    std::string refusal_;
};

// The pin back-end, the image file and the job, on the pins.
void RunOnPins(const UnicodeString& model, const std::string& fileName) {
    if (!SelectPinBackend(model)) {
        ConsoleLine("ICP interface not supported!");
        ErrorFlag = 1;
        return;
    }
    if (!EraseOnly && !ReadMode && !ReadImageFile(fileName)) {
        ErrorFlag = 1;
        return;
    }
    if (StopRequested()) {
        ErrorFlag = 1;
        return;
    }
    IcpPinOps.Init();
    if (ReadMode) ReadJob(fileName);
    else ProgramJob();
    IcpPinOps.Restore();
}

// An ICP job holds the link until its back-end is gone (the super-I/O leaves
// its configuration mode then). A stop signal meanwhile ends the job as a
// failure, with the pins given back.
void RunIcpJob(const UnicodeString& model, const std::string& fileName) {
    const TStopSignals stopSignals;
    const IcpLinkHold link;
    if (!link.Taken()) {
        ConsoleLine(link.Refusal());
        ErrorFlag = 1;
        return;
    }
    RunOnPins(model, fileName);
    ReleasePinBackend();
}

// On the maker's board: the singletons, the board's lines, then the job.
void RunOnBoard(const std::string& fileName) {
    CreateSingletons();
    const UnicodeString model = TSmbiosBase::Instance()->GetModelName();
    ConsoleLine("Project Name = " + os::Utf8FromWide(model));
    ConsoleLine("BIOS Version = " + os::Utf8FromWide(GetBiosVersion(*TSmbiosBase::Instance())));
    if (InfoMode && !ReadMode) InfoJob();
    else RunIcpJob(model, fileName);
}

// A stop asked for on the way ends the run as a failure.
int Finish() {
    if (StopRequested()) {
        ErrorFlag = 1;
        ConsoleLine(FormatText("Stopped by %s.", StopSignalName(StopSignal())));
    }
    if (ErrorFlag) ConsoleLine(FlashChanged ? "Result: failed, flash changed." : "Result: failed, flash unchanged.");
    return ErrorFlag;
}

}  // namespace

void ShowUsage() {
    ConsoleWrite("\n");
    ConsoleWrite("Usage:\n");
    ConsoleLine("     " + GetExeBaseName() + " /File=filename");
}

bool CheckPlatform() {
    TReadWrite* rw = TReadWrite::Instance();
    for (u32 bus = 0; bus < 256; ++bus) {
        for (u8 device = 0; device < 32; ++device) {
            if (rw->ReadPciDword(static_cast<u8>(bus), device, 0, 0x00) == 0xFFFFFFFF) continue;
            const bool multi = (rw->ReadPciByte(static_cast<u8>(bus), device, 0, 0x0E) & 0x80) != 0;
            for (u8 function = 0; function < (multi ? 8 : 1); ++function) {
                if (rw->ReadPciWord(static_cast<u8>(bus), device, function, 0x2C) == MakerPciVendorId) return true;
            }
        }
    }
    return false;
}

void ReleaseSingletons() {
    ReleasePinBackend();
    TSmbiosBase::Release();
    TAAFT::Release();
    TAcpiBase::Release();
    TReadWrite::Release();
    TSMBus::Release();
}

int TolvaneMain(int argc, const char* const* argv) {
    TDebugConsole::Instance(false);
    const std::string version = GetVersionString(GetModulePath());
    const std::string baseName = GetExeBaseName();
    ResetFlasherState();
    // Output whose reader has gone (a pipe into `head`) ends the run as a
    // failure, with everything released, whenever it goes: the writes after
    // it fail quietly.
    const TStopSignals closedOutput({SIGPIPE});
    os::ClearConsoleScreen(os::GetStdHandle(os::STD_OUTPUT_HANDLE));
    ShowBanner(baseName, version);

    const TolvaneOptions options = ParseCommandLine(argc, argv);
    if (options.ShowUsage) {
        ShowUsage();
        return 0;
    }
    EraseOnly = options.EraseOnly;
    ReadMode = options.ReadMode;
    InfoMode = options.InfoMode;
    const std::string& fileName = options.FileName;
    if (!EraseOnly && !ReadMode && !InfoMode && !os::FileExists(fileName)) {
        ConsoleLine("Can't find input file " + fileName);
        ErrorFlag = 1;
        return Finish();
    }

    if (CheckPlatform()) {
        RunOnBoard(fileName);
    } else {
        ConsoleWrite("\n");
        ConsoleLine("This utility is not for this platform!");
        ErrorFlag = 1;
    }
    const int result = Finish();
    ReleaseSingletons();
    return result;
}
