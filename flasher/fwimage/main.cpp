// norvik_fwimage: writes the LED controller's firmware images of the staged
// tree, the current one that the settings' firmware check names and an
// older one, with their version bytes where the controller reads them.
//
//   norvik_fwimage OUTPUT-FOLDER
#include <cstdio>
#include <string>

#include "os/Files.h"
#include "sim/LedMcu.h"

namespace {

struct ImageSpec {
    const char* name;
    u8 major, minor;
    u32 size;
};

// Both stay below the indicator bytes (0x37F0) as firmware of this part does.
constexpr ImageSpec kImages[] = {
    {"NV51_0104.bin", 1, 4, 0x3400},
    {"NV51_0102.bin", 1, 2, 0x3000},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_fwimage OUTPUT-FOLDER\n");
        return 2;
    }
    for (const ImageSpec& spec : kImages) {
        const std::string path = std::string(argv[1]) + "/" + spec.name;
        const auto image = sim::LedMcuFirmwareImage(spec.major, spec.minor, spec.size);
        if (!os::WriteWholeFile(path, image.data(), image.size())) {
            std::fprintf(stderr, "norvik_fwimage: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
