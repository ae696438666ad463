// hwtool: ports, PCI configuration, physical memory and MSRs of the machine
// of the current sysroot (NORVIK_SYSROOT), through TReadWrite and the I/O
// driver. Numbers are decimal or 0x hex; widths 8, 16 or 32 bits.
// "--debug" before the command opens the library's debug console: its
// lines (which SMBUS.INI was read, or why one was ignored) go to standard
// error.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/CommandLine.h"
#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "os/Console.h"
#include "tools/hwtool/Commands.h"

int main(int argc, char** argv) {
    os::OpenStandardStreams();
    CLI::App app{"hwtool: the hardware-access library's command line"};
    app.require_subcommand(1);
    bool debug = false;
    app.add_flag("--debug", debug,
                 "Show the hardware-access library's debug lines on standard error (which SMBUS.INI was read, "
                 "or why one was ignored); give it before the command");
    // The console is decided by its first request: this one, before any
    // command reaches the library.
    app.parse_complete_callback([&debug] { TDebugConsole::Instance(debug); });
    // One line per command family.
    hwtool::AddPortCommands(app);
    hwtool::AddPciCommands(app);
    hwtool::AddMemCommands(app);
    hwtool::AddMsrCommands(app);
    hwtool::AddTablesCommands(app);
    hwtool::AddScriptCommands(app);
    hwtool::AddSmbusCommands(app);

    cli::RefuseEmptyValues(app);

    int result = 0;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        result = cli::Exit(app, e);
    } catch (const std::exception& e) {  // a Failure, or the machine's lock held too long
        std::cerr << "hwtool: " << e.what() << "\n";
        result = 1;
    }
    TReadWrite::Release();
    return result;
}
