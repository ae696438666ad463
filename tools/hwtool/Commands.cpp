/*
 * Gives the hwtool commands their shared pieces: checked parsing of numbers and widths, access to
 * the driver, and failure reported as a thrown Failure. A command first parses its arguments, then
 * calls Hardware, which refuses when the sysroot check fails or the driver is not loaded.
 * ClearLastError and CheckLastError go on either side of a request whose result cannot show
 * failure, so only an error that the request itself left turns into a Failure.
 */
#include "tools/hwtool/Commands.h"

#include <cstdio>
#include <iostream>

#include "common/Hextext.h"
#include "driver/Readwrite.h"
#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/Utf8.h"

namespace hwtool {

u64 ParseNumber(const std::string& text, u64 max, const char* what) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    u64 value = 0;
    // Twenty digits is as many as a u64 needs in decimal. "0x" on its own is read as decimal and
    // fails on the x.
    bool ok = !digits.empty() && digits.size() <= 20;
    for (char c : digits) {
        if (!ok) break;
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                : -1;
        u64 base = hex ? 16 : 10;
        // Checks value × base + d ≤ max before multiplying. With max 255, "256" stops at the 6
        // because 25 > (255 − 6) / 10 = 24. When d exceeds max, max − d wraps, and the final value
        // > max test catches it: function "9" against max 7.
        ok = d >= 0 && value <= (max - static_cast<u64>(d)) / base;
        value = value * base + static_cast<u64>(d);
    }
    if (!ok || value > max) {
        char limit[24];
        // Limits are always shown in hex; 24 bytes hold "0x", 16 digits and the terminator.
        std::snprintf(limit, sizeof limit, "0x%llX", static_cast<unsigned long long>(max));
        throw Failure("bad " + std::string(what) + " '" + text + "': a number in decimal or 0x hex, at most " +
                      limit);
    }
    return value;
}

// Returns bytes, not bits: 8 gives 1, 16 gives 2 and 32 gives 4. Any other text fails.
u8 ParseWidth(const std::string& bits) {
    if (bits == "8") return 1;
    if (bits == "16") return 2;
    if (bits == "32") return 4;
    throw Failure("bad width '" + bits + "': 8, 16 or 32");
}

TReadWrite& Hardware() {
    std::string why;
    // The sysroot check runs before the driver is touched, and its reason text becomes the
    // Failure.
    if (!os::SysRootIsSafe(&why)) throw Failure(why);
    TReadWrite* rw = TReadWrite::Instance();
    // The usual cause is a machine state file that cannot be opened, whose
    // reason the driver does not pass on; boardsim names it.
    if (!rw->DriverLoaded())
        throw Failure("the I/O driver could not be loaded (`boardsim show` says what is wrong with the machine)");
    return *rw;
}

void ClearLastError() { os::SetLastError(os::ERROR_SUCCESS); }

void CheckLastError(const char* what) {
    u32 error = os::GetLastError();
    if (error != os::ERROR_SUCCESS) throw Failure(std::string(what) + " failed: " + os::FormatMessageText(error));
}

std::string HexOfWidth(u32 value, u8 width) {
    // Widths other than 1 and 2 fall through to the dword form.
    UnicodeString text = width == 1 ? HexByteText(value) : width == 2 ? HexWordText(value) : HexDwordText(value);
    return os::Utf8FromWide(text);
}

void PrintLine(const UnicodeString& text) { std::cout << os::Utf8FromWide(text) << "\n"; }
void PrintLine(const std::string& text) { std::cout << text << "\n"; }

}  // namespace hwtool
