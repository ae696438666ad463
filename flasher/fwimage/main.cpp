// norvik_fwimage: writes the LED controller's firmware images of the staged
// tree, the current one that the settings' firmware check names and an
// older one, with their version bytes where the controller reads them.
//
//   norvik_fwimage OUTPUT-FOLDER
#include <cstdio>
#include <string>

#include "os/Files.h"
#include "sim/LedMcu.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_fwimage OUTPUT-FOLDER\n");
        return 2;
    }
    for (const sim::LedMcuImageSpec& spec : sim::kLedMcuShippedImages) {
        const std::string path = std::string(argv[1]) + "/" + spec.file;
        const auto image = sim::LedMcuShippedImage(spec.major, spec.minor);
        if (!os::WriteWholeFile(path, image.data(), image.size())) {
            std::fprintf(stderr, "norvik_fwimage: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
