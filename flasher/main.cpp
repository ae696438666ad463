// Tolvane: writes firmware into the board's LED microcontroller.
#include "flasher/Stopsignals.h"
#include "flasher/Tolvane.h"
#include "os/Console.h"
#include "os/FileVersionInfo.h"

NORVIK_VERSION_RESOURCE(TOLVANE_VERSION_MAJOR, TOLVANE_VERSION_MINOR, TOLVANE_VERSION_RELEASE,
                        TOLVANE_VERSION_BUILD);

int main(int argc, char** argv) {
    // No stop signal ends the process by its default action: the run ends
    // at its next step, and one that comes after the run has decided its
    // result (while the process exits) changes nothing.
    RecordStopsUntilExit();
    os::OpenStandardStreams();
    return TolvaneMain(argc, argv);
}
