#pragma once
// The process's console: standard output and standard error with Windows
// console text attributes. On a terminal an attribute becomes an ANSI colour
// sequence; anywhere else the text is written plain. The layer keeps the
// attribute in force for each stream. Wide text is written as UTF-8.
//
// Attribute bits: 0 blue, 1 green, 2 red, 3 intensity of the foreground;
// bits 4 to 7 the same for the background.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.h"
#include "os/Handle.h"

namespace os {

enum StdHandleId { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };

inline constexpr u16 FOREGROUND_BLUE = 0x01;
inline constexpr u16 FOREGROUND_GREEN = 0x02;
inline constexpr u16 FOREGROUND_RED = 0x04;
inline constexpr u16 FOREGROUND_INTENSITY = 0x08;
inline constexpr u16 BACKGROUND_BLUE = 0x10;
inline constexpr u16 BACKGROUND_GREEN = 0x20;
inline constexpr u16 BACKGROUND_RED = 0x40;
inline constexpr u16 BACKGROUND_INTENSITY = 0x80;

// The attribute a console starts with: grey on black.
inline constexpr u16 ConsoleDefaultAttribute = 7;

// Gives the process a console. Output and error already are one here, so
// this only marks the console as in use; always succeeds.
bool AllocConsole();
// Ends the process's use of the console: the attributes go back to the
// default (a terminal gets its colours reset).
bool FreeConsole();

// Opens /dev/null on each of the descriptors of standard input, output and
// error that is closed, so that no file the program opens later takes one of
// their numbers and receives the console's output. Programs call it first.
void OpenStandardStreams();

// The handle of a standard stream: STD_OUTPUT_HANDLE and STD_ERROR_HANDLE
// name the console's two streams; STD_INPUT_HANDLE names nothing (null).
Handle GetStdHandle(StdHandleId which);

// One write of 8-bit text (passed through as it is) or wide text (as UTF-8)
// in the attribute in force. False for a handle that is not a console stream
// or a failed write; a write whose reader has gone (a closed pipe) sets the
// last error ERROR_NO_DATA, any other failed write ERROR_WRITE_FAULT.
bool WriteConsoleA(Handle console, std::string_view text);
bool WriteConsoleW(Handle console, std::wstring_view text);

// The attribute in force on a console stream (the screen-buffer query);
// false for a handle that is not a console stream.
bool GetConsoleTextAttribute(Handle console, u16& attribute);
// Makes `attribute` the one in force for following writes; any value is
// taken as it is. False for a handle that is not a console stream.
bool SetConsoleTextAttribute(Handle console, u16 attribute);

// Clears the screen of a console stream that is a terminal and puts the
// cursor home; elsewhere (a file, a pipe, a capture) nothing is written.
// False for a handle that is not a console stream.
bool ClearConsoleScreen(Handle console);

// Waits for one key of the console's input and returns it: on a terminal a
// single key press, taken without echo and without waiting for a line end;
// otherwise the next byte of standard input. -1 at the end of the input,
// when it cannot be read, or once `stopped` (when given) says so: a signal
// that records a stop ends the wait.
int ReadConsoleKey(bool (*stopped)() = nullptr);
// Tests: ReadConsoleKey answers from `input` (an empty function restores
// the real input).
void SetConsoleInputForTesting(std::function<int()> input);

// The ANSI sequence for an attribute: 7 (the default) resets the terminal's
// colours; otherwise the foreground as 30-37 or 90-97 (intensity) and the
// background as 40-47 or 100-107, where a black, non-intense background is
// the terminal's default background (49).
std::string AnsiColorSequence(u16 attribute);

// Tests: while a ConsoleCapture lives, console writes are recorded here
// instead of reaching the streams; attributes are kept per stream as usual.
struct ConsoleWriteRecord {
    StdHandleId Stream = STD_OUTPUT_HANDLE;
    std::string Text;  // UTF-8
    u16 Attribute = ConsoleDefaultAttribute;
};

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<ConsoleWriteRecord> Writes() const;
    // All recorded text of one stream, concatenated.
    std::string Text(StdHandleId stream = STD_ERROR_HANDLE) const;
    void Clear();
};

// Tests: back to the state at process start (attributes 7, no console).
void ResetConsoleForTesting();

}  // namespace os
