#pragma once
// Tolvane's flow: one job per run, chosen on the command line
// (flasher/Commandline.h), ending with exit code 0 (success or the usage
// text) or 1 (ErrorFlag).
//
//  1. banner; usage text and exit 0 for "/?" or no argument;
//  2. no usable image file and no mode option: "Can't find input file", exit 1;
//  3. the driver, then the maker-board check before any other hardware
//     access; then the ACPI, SMBIOS, SMBus and AAFT singletons;
//  4. board name and BIOS version; for every job but "/INFO" the ICP link's
//     semaphore (a second flasher on the machine is refused) and the pin
//     back-end;
//  5. for programming, the image file (refused when empty or larger than the
//     flash, before any ICP traffic), then the record of an incomplete
//     flash, before the pins are first driven;
//  6. the job: "/READ", else "/INFO", else programming ("/EO": erase only);
//  7. the pins back as found (RST released), a result line when the run
//     failed, the singletons released.
//
// From the first output to the exit, a SIGTERM, SIGINT, SIGHUP or SIGPIPE
// (the reader of the output gone) ends the run as a failure at its next
// step, byte or entry ("Stopped by SIGTERM."), and step 7 runs as after any
// failure. Once the job has passed (programming: its configuration
// included), its success stands whatever comes after.
#include <string>

#include "base/Types.h"

// Held by the run of an ICP job, across processes (os/Semaphore.h).
inline constexpr const char* IcpLinkSemaphoreName = "Global\\NORVIK_ICP_LINK";

int TolvaneMain(int argc, const char* const* argv);

// The maker-board test: a PCI function of the maker's subsystem vendor.
bool CheckPlatform();
void ShowUsage();
void ReleaseSingletons();
// Reads the image file into ImageBuffer (ImageSize its length); false, with
// its message, when it is not a regular file that can be opened without
// waiting and read whole, or is empty or larger than the flash.
bool ReadImageFile(const std::string& name);
