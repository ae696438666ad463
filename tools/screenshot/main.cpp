// norvik_screenshot: the whole X screen of $DISPLAY as a PNG file.
//   norvik_screenshot FILE.png
#include <cstdio>
#include <vector>

#include "os/Files.h"
#include "ui/Codecs.h"
#include "ui/X11.h"

int main(int argc, char** argv) {
    // Exit 2 for a usage error, 1 for every other failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_screenshot FILE.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "norvik_screenshot: cannot open the display\n");
        return 1;
    }
    const TPixmap shot = ui::x11::CaptureScreen(display);
    // The display is closed before encoding, which works on shot alone.
    XCloseDisplay(display);
    std::vector<u8> png;
    // One message covers an empty capture, a failed encoding and a failed write.
    if (shot.Empty() || !EncodePng(shot, png) || !os::WriteWholeFile(argv[1], png.data(), png.size())) {
        std::fprintf(stderr, "norvik_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
