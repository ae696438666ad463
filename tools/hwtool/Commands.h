#pragma once
// What the command families of hwtool share: number parsing, widths, output
// and the way a command reports failure.
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

#include "base/Strings.h"
#include "base/Types.h"

class TReadWrite;

namespace hwtool {

// Thrown by a command that cannot do its work; main prints the text and
// exits with 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number written in decimal or with 0x in hexadecimal, at most `max`.
u64 ParseNumber(const std::string& text, u64 max, const char* what);
// An access width given in bits (8, 16 or 32), as a byte count.
u8 ParseWidth(const std::string& bits);

// The driver request object, with the driver loaded (else a Failure).
TReadWrite& Hardware();
// Fails with the last error's text when a request that reports no failure
// of its own (a port or PCI read) left one.
void CheckLastError(const char* what);
void ClearLastError();

// The value as hex text of its width (0x12, 0x1234, 0x12345678).
std::string HexOfWidth(u32 value, u8 width);
void PrintLine(const UnicodeString& text);
void PrintLine(const std::string& text);

// The command families; each adds its subcommands to the application.
void AddPortCommands(CLI::App& app);
void AddPciCommands(CLI::App& app);
void AddMemCommands(CLI::App& app);
void AddMsrCommands(CLI::App& app);
void AddTablesCommands(CLI::App& app);
void AddScriptCommands(CLI::App& app);
void AddSmbusCommands(CLI::App& app);

}  // namespace hwtool
