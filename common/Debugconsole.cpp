/*
 * A lazily created singleton wraps one console handle: the constructor opens it when enabled.
 * Every writer first checks Writable, builds its text outside the lock, then writes under
 * WriteLock. Status and timed lines switch colour through SetColorLocked, which expects the lock
 * already held, and go back to 7 afterwards.
 */
#include "common/Debugconsole.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>

#include "os/Clock.h"
#include "os/Console.h"

namespace {

constexpr u16 DefaultColor = 7;

std::mutex instanceLock;
std::atomic<TDebugConsole*> instance{nullptr};

}  // namespace

TDebugConsole* TDebugConsole::Instance(bool enable) {
    // Fast path without the mutex: the acquire load pairs with the release store below, so a
    // non-null pointer sees a fully constructed console.
    if (TDebugConsole* existing = instance.load(std::memory_order_acquire)) return existing;
    std::lock_guard<std::mutex> lock(instanceLock);
    // Checked again under the lock because another thread may have created the instance between
    // the first load and the lock; a later call's `enable` is ignored.
    if (!instance.load(std::memory_order_relaxed)) {
        instance.store(new TDebugConsole(enable), std::memory_order_release);
    }
    return instance.load(std::memory_order_relaxed);
}

void TDebugConsole::ResetForTesting() {
    std::lock_guard<std::mutex> lock(instanceLock);
    delete instance.exchange(nullptr);
}

TDebugConsole::TDebugConsole(bool enable) : Enabled(enable) { Open(); }

TDebugConsole::~TDebugConsole() { Close(); }

void TDebugConsole::Open() {
    if (!Enabled) return;
    os::AllocConsole();
    Handle = os::GetStdHandle(os::STD_ERROR_HANDLE);
}

void TDebugConsole::Close() {
    // Handle is reset so that a second Close, or the destructor after Close, frees the console
    // only once.
    if (Handle == os::InvalidHandle) return;
    os::FreeConsole();
    Handle = os::InvalidHandle;
}

bool TDebugConsole::Writable() const { return Enabled && os::IsValidHandle(Handle); }

u16 TDebugConsole::SetColor(u16 attribute) {
    if (!Writable()) return DefaultColor;
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    return SetColorLocked(attribute);
}

// Expects WriteLock held by the caller. Example: with 12 in force, SetColorLocked(10) returns 12;
// SetColorLocked(0) still applies 0 but returns 7.
u16 TDebugConsole::SetColorLocked(u16 attribute) {
    u16 previous = DefaultColor;
    if (!Writable()) return previous;
    u16 current = 0;
    if (os::GetConsoleTextAttribute(Handle, current)) previous = current;
    if (attribute == 0) previous = DefaultColor;
    os::SetConsoleTextAttribute(Handle, attribute);
    return previous;
}

void TDebugConsole::WriteLineA(const char* text) { PutLineA(text); }

void TDebugConsole::WriteLineW(const wchar_t* text) { PutLineW(text); }

void TDebugConsole::WriteLine(const UnicodeString& text) { WriteLineW(text.c_str()); }

void TDebugConsole::PutLineA(const char* text) {
    if (!Writable()) return;
    // A null text writes an empty line; text and newline go out in one write so another thread
    // cannot split them.
    std::string line = text ? text : "";
    line += '\n';
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    os::WriteConsoleA(Handle, line);
}

void TDebugConsole::PutLineW(const wchar_t* text) {
    if (!Writable()) return;
    std::wstring line = text ? text : L"";
    line += L'\n';
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    os::WriteConsoleW(Handle, line);
}

void TDebugConsole::WriteStatusA(const char* label, const char* status, u16 color) {
    if (!Writable()) return;
    std::string head = label ? label : "";
    head += " ... [";
    // The lock covers all three writes and both colour changes, so no other line can land inside
    // the brackets or pick up the colour.
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    os::WriteConsoleA(Handle, head);
    SetColorLocked(color);
    os::WriteConsoleA(Handle, status ? status : "");
    SetColorLocked(DefaultColor);
    os::WriteConsoleA(Handle, "]\n");
}

void TDebugConsole::WriteStatusW(const wchar_t* label, const wchar_t* status, u16 color) {
    if (!Writable()) return;
    std::wstring head = label ? label : L"";
    head += L" ... [";
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    os::WriteConsoleW(Handle, head);
    SetColorLocked(color);
    os::WriteConsoleW(Handle, status ? status : L"");
    SetColorLocked(DefaultColor);
    os::WriteConsoleW(Handle, L"]\n");
}

void TDebugConsole::WriteStatus(const UnicodeString& label, const UnicodeString& status, u16 color) {
    WriteStatusW(label.c_str(), status.c_str(), color);
}

void TDebugConsole::WriteTimed(const char* message, u16 color, bool withTime) {
    if (!Writable()) return;
    std::string head = "[";
    if (withTime) {
        // Fields come out as year-month-day hour:minute:second.milliseconds, zero-padded to two
        // digits, or three for milliseconds.
        const os::LocalTime t = os::GetLocalTime();
        // Room for the largest value of every field, so nothing is ever cut.
        char time[48];
        std::snprintf(time, sizeof time, "%d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day,
                      t.Hour, t.Minute, t.Second, t.Milliseconds);
        head += time;
        head += "] [";
    }
    std::lock_guard<std::recursive_mutex> lock(WriteLock);
    os::WriteConsoleA(Handle, head);
    SetColorLocked(color);
    os::WriteConsoleA(Handle, message ? message : "");
    SetColorLocked(DefaultColor);
    os::WriteConsoleA(Handle, "]\n");
}
