#pragma once
// The process-wide debug console: the one place every part logs to. Whether
// it is enabled is decided once, by the flag of the first Instance call; a
// disabled console writes nothing, ever. Output goes to standard error.
//
// Three kinds of line:
//   plain   text "\n"
//   status  label " ... [" status "]\n"      (only status in `color`)
//   timed   "[" [time "] ["] message "]\n"   (only message in `color`)
// Colours are console text attributes: 7 default, 9 light blue, 10 green,
// 12 red, 14 yellow, 15 white. After a status or timed line 7 is in force.
// Each line is written as one unit under WriteLock, so lines of different
// threads never interleave.
#include <mutex>

#include "base/Strings.h"
#include "base/Types.h"
#include "os/Handle.h"

class TDebugConsole {
public:
    static TDebugConsole* Instance(bool enable);
    // Tests: forget the instance so that the next Instance call creates a
    // new one with its own flag.
    static void ResetForTesting();

    virtual ~TDebugConsole();

    void Open();
    void Close();

    // Makes `attribute` the one in force and returns the one that was in
    // force (7 when it cannot be read, when `attribute` is 0, or when the
    // console is disabled; a disabled console changes nothing).
    u16 SetColor(u16 attribute);

    void WriteLineA(const char* text);
    void WriteLineW(const wchar_t* text);
    void WriteLine(const UnicodeString& text);
    void PutLineA(const char* text);
    void PutLineW(const wchar_t* text);

    void WriteStatusA(const char* label, const char* status, u16 color);
    void WriteStatusW(const wchar_t* label, const wchar_t* status, u16 color);
    void WriteStatus(const UnicodeString& label, const UnicodeString& status, u16 color);

    void WriteTimed(const char* message, u16 color, bool withTime);

    bool IsEnabled() const { return Enabled; }
    os::Handle GetHandle() const { return Handle; }

    // Held while one line is written; a thread may hold it across several
    // lines to keep them together (it is recursive).
    std::recursive_mutex WriteLock;

private:
    explicit TDebugConsole(bool enable);
    bool Writable() const;
    u16 SetColorLocked(u16 attribute);

    os::Handle Handle = os::InvalidHandle;
    const bool Enabled;
};
