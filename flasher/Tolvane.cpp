#include "flasher/Tolvane.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
#include "os/Objects.h"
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

// A job's end once its last step is done: it has passed when nothing failed
// and no stop was asked for before. From then on its success stands.
bool Passed() { return ErrorFlag == 0 && !StopRequested(); }

bool Failed() {
    ErrorFlag = 1;
    return false;
}

// The flash into the dump file. The job passes as the dump takes the file's
// place: a stop before leaves the old file.
bool ReadJob(const std::string& name) {
    if (!IcpReadFlash()) return Failed();
    if (StopRequested()) return false;
    // The dump goes to the file the name stands for (a link's target), in
    // one step: a failed write leaves the old file.
    bool created = false, stopped = false;
    const bool written = !name.empty() && os::SaveFile(name, [&](int fd) {
        created = true;
        ConsoleWrite(FormatText("Writing file: %s...%u...", name.c_str(), FlashSize));
        if (os::WriteAll(fd, ImageBuffer, FlashSize) != FlashSize) return false;
        stopped = StopRequested();
        return !stopped;
    });
    if (stopped) {
        ConsoleLine();
        return false;
    }
    if (!written) {
        if (created) ConsoleLine("failed.");
        // What the save found, when it says (a name that leads into the
        // sysroot, a read-only file system), as a detail.
        std::string note = name.empty() ? "" : os::LastErrorNote();
        if (!note.empty() && note.back() == '.') note.pop_back();
        ConsoleLine((created ? "Cannot write file: " : "Cannot create file: ") + name +
                    (note.empty() ? "" : " (" + note + ")"));
        return Failed();
    }
    ConsoleLine("ok.");
    return true;
}

// The version the firmware reports; the wait for a key ends at a stop too.
bool InfoJob() {
    u8 version[2] = {};
    if (ReadRegisterExactly(CMD_VERSION, version, 2))
        ConsoleWrite(FormatText("\nFirmware Version: %d.%d\n", version[0], version[1]));
    else
        ConsoleWrite("\nFirmware Version: the controller did not answer\n");
    ConsoleWrite("Press any key to continue . . . ");
    os::ReadConsoleKey(StopRequested);
    ConsoleLine();
    return Passed();
}

// The record nv51::IncompleteFlashRecord (os/Objects.h) of a programming
// job: made before the job first drives the pins, since from then on a
// Tolvane killed may leave the controller held in reset or its flash
// incomplete, and Velarin's next start repairs either by a flash. Nothing
// is driven without it.
bool RecordFlashIncomplete() {
    if (os::CreateRecord(nv51::IncompleteFlashRecord)) return true;
    ConsoleLine("Cannot record the flash as incomplete: " + os::LastErrorText());
    return false;
}

void RecordFlashComplete() {
    if (!os::RemoveRecord(nv51::IncompleteFlashRecord))
        ConsoleLine("Cannot remove the record of an incomplete flash: " + os::LastErrorText());
}

// The controller's configuration over the SMBus after a passed lock check.
// A read-back that differs fails the run and the steps after it still run;
// a stop ends it before its next step (false).
bool Configure() {
    std::vector<void (*)()> steps = {SendCmdRpdHighLow, SendCmdCpuType, ApplyBiosDefaultLed};
    if (!IsIntelPlatform) steps.push_back(SendCmdBiosTimerCfg);
    for (void (*step)() : steps) {
        if (StopRequested()) return false;
        step();
    }
    return !StopRequested();
}

// Programming (also "/EO"). A stop request ends the job as a failure once
// the step it comes in has ended. The record of an incomplete flash stays
// until the whole job has passed, so that Velarin's next start repairs and
// configures a controller whose job was cut short anywhere, also after its
// verify; "/EO" leaves it.
bool ProgramJob() {
    if (!IcpProgramFlash() || StopRequested()) return Failed();
    if (!EraseOnly) SendCmdRpdHighLow();
    IcpPinOps.Init();
    bool locked = false;
    if (IcpCheckLock(&locked) != 0) {
        // The whole image verified and the part then locked itself: another
        // flash would end the same way, at every start of Velarin.
        if (locked && !EraseOnly) RecordFlashComplete();
        return Failed();
    }
    if (!EraseOnly && !Configure()) return Failed();
    const bool passed = Passed();
    if (passed && !EraseOnly) RecordFlashComplete();
    ConsoleWrite(FormatText("\nCheckSum: %X\n", ProgramChecksum));
    return passed;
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
bool RunOnPins(const UnicodeString& model, const std::string& fileName) {
    if (!SelectPinBackend(model)) {
        ConsoleLine("ICP interface not supported!");
        return Failed();
    }
    if (!EraseOnly && !ReadMode && !ReadImageFile(fileName)) return Failed();
    if (StopRequested()) return false;
    // A job that ends before its first erase, the pins given back, takes
    // away a record it made itself: the controller is as it was.
    const bool recordedBefore = os::RecordExists(nv51::IncompleteFlashRecord);
    if (!ReadMode && !RecordFlashIncomplete()) return Failed();
    IcpPinOps.Init();
    const bool passed = ReadMode ? ReadJob(fileName) : ProgramJob();
    IcpPinOps.Restore();
    if (!ReadMode && !FlashChanged && !recordedBefore) RecordFlashComplete();
    return passed;
}

// An ICP job holds the link until its back-end is gone (the super-I/O leaves
// its configuration mode then).
bool RunIcpJob(const UnicodeString& model, const std::string& fileName) {
    const IcpLinkHold link;
    if (!link.Taken()) {
        ConsoleLine(link.Refusal());
        return Failed();
    }
    const bool passed = RunOnPins(model, fileName);
    ReleasePinBackend();
    return passed;
}

// On the maker's board: the singletons, the board's lines, then the job.
bool RunOnBoard(const std::string& fileName) {
    CreateSingletons();
    if (StopRequested()) return false;
    const UnicodeString model = TSmbiosBase::Instance()->GetModelName();
    ConsoleLine("Project Name = " + os::Utf8FromWide(model));
    ConsoleLine("BIOS Version = " + os::Utf8FromWide(GetBiosVersion(*TSmbiosBase::Instance())));
    if (InfoMode && !ReadMode) return InfoJob();
    return RunIcpJob(model, fileName);
}

// The machine's part of the run: the maker-board check, then the board.
bool RunOnMachine(const std::string& fileName) {
    if (StopRequested()) return false;
    if (CheckPlatform()) return RunOnBoard(fileName);
    ConsoleWrite("\n");
    ConsoleLine("This utility is not for this platform!");
    return Failed();
}

// The run's last lines. A stop asked for before its job passed fails it;
// once the job has passed, its success stands.
int Finish(bool passed) {
    if (!passed && StopRequested()) {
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
    // From the first output on, a stop signal or output whose reader has
    // gone (a pipe into `head`) ends the run at its next step, through its
    // end below, with everything released: the writes after a closed output
    // fail quietly.
    const TStopSignals stopSignals;
    os::ClearConsoleScreen(os::GetStdHandle(os::STD_OUTPUT_HANDLE));
    ShowBanner(baseName, version);

    const TolvaneOptions options = ParseCommandLine(argc, argv);
    if (StopRequested()) return Finish(false);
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
        return Finish(Failed());
    }
    const int result = Finish(RunOnMachine(fileName));
    ReleaseSingletons();
    return result;
}
