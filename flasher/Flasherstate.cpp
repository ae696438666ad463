/*
 * Holds the run's global flasher state and writes all console text. ResetFlasherState sets each
 * global defined here back to its initial value. ConsoleWrite sends each piece of text to standard
 * output at once, and FormatText sizes its text before formatting into it.
 */
#include "flasher/Flasherstate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "flasher/Stopsignals.h"
#include "os/Console.h"
#include "os/Error.h"

u8 ImageBuffer[ImageBufferSize];
u32 FlashSize = DefaultFlashSize;
u32 ImageSize = 0;
int ErrorFlag = 0;
bool EraseOnly = false;
bool ReadMode = false;
bool InfoMode = false;
u16 ProgramChecksum = 0;
bool IsIntelPlatform = true;
bool PushPullBoard = false;
bool SioDriveModeBoard = false;
bool FlashChanged = false;

void ResetFlasherState() {
    // The whole buffer is zeroed, so no byte of an earlier image or read remains beyond the end of
    // a later, shorter one.
    std::memset(ImageBuffer, 0, sizeof ImageBuffer);
    FlashSize = DefaultFlashSize;
    ImageSize = 0;
    ErrorFlag = 0;
    EraseOnly = ReadMode = InfoMode = false;
    ProgramChecksum = 0;
    IsIntelPlatform = true;
    PushPullBoard = SioDriveModeBoard = false;
    FlashChanged = false;
}

void ConsoleWrite(const std::string& text) {
    // A reader gone while SIGPIPE is ignored: the write fails instead of
    // the signal coming, and the run ends as the signal would end it.
    if (!os::WriteConsoleA(os::GetStdHandle(os::STD_OUTPUT_HANDLE), text) &&
        os::GetLastError() == os::ERROR_NO_DATA)
        RequestStop(SIGPIPE);
}

void ConsoleLine(const std::string& text) { ConsoleWrite(text + "\n"); }

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // With a null buffer this call only measures, giving the length without the terminator. It
    // also consumes args, so the second pass uses the copy.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n));
        // The limit is one more than size, for the terminator vsnprintf writes: "%d" with 42 gives
        // n = 2, and three bytes are written.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

void ShowFailBanner() {
    static const char* const rows[] = {
        "########    ###    #### ##       ",
        "##         ## ##    ##  ##       ",
        "##        ##   ##   ##  ##       ",
        "######   ##     ##  ##  ##       ",
        "##       #########  ##  ##       ",
        "##       ##     ##  ##  ##       ",
        "##       ##     ## #### ######## ",
    };
    const os::Handle out = os::GetStdHandle(os::STD_OUTPUT_HANDLE);
    os::SetConsoleTextAttribute(out, 12);
    // Each row is indented 16 spaces and ended with a newline and a carriage return.
    for (const char* row : rows) ConsoleWrite(std::string(16, ' ') + row + "\n\r");
    os::SetConsoleTextAttribute(out, os::ConsoleDefaultAttribute);
}
