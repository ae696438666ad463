// Tolvane: writes firmware into the board's LED microcontroller.
#include "flasher/Tolvane.h"
#include "os/Console.h"
#include "os/FileVersionInfo.h"

NORVIK_VERSION_RESOURCE(TOLVANE_VERSION_MAJOR, TOLVANE_VERSION_MINOR, TOLVANE_VERSION_RELEASE,
                        TOLVANE_VERSION_BUILD);

int main(int argc, char** argv) {
    os::OpenStandardStreams();
    return TolvaneMain(argc, argv);
}
