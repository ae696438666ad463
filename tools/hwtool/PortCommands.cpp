// hwtool port read PORT [8|16|32], hwtool port write PORT VALUE [8|16|32]
#include "driver/Readwrite.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

struct PortArgs {
    std::string port, value, width = "8";
};

// width is the byte count ParseWidth returns: 1 reads a byte, 2 a word, and any other value a
// dword. The driver's result is widened to u32 either way.
u32 ReadPort(TReadWrite& rw, u16 port, u8 width) {
    return width == 1 ? rw.ReadPortByte(port) : width == 2 ? rw.ReadPortWord(port) : rw.ReadPortDword(port);
}

// value is cut down to the access width before the call, so high bits beyond it are dropped. The
// return is the driver call's own success flag.
bool WritePort(TReadWrite& rw, u16 port, u32 value, u8 width) {
    return width == 1   ? rw.WritePortByte(port, static_cast<u8>(value))
           : width == 2 ? rw.WritePortWord(port, static_cast<u16>(value))
                        : rw.WritePortDword(port, value);
}

}  // namespace

void AddPortCommands(CLI::App& app) {
    // One PortArgs is shared by both subcommands, and the shared_ptr keeps it alive in the
    // callbacks, which run during parse, after this function returns.
    auto args = std::make_shared<PortArgs>();
    CLI::App* port = app.add_subcommand("port", "I/O ports");
    port->require_subcommand(1);

    CLI::App* read = port->add_subcommand("read", "read a port");
    read->add_option("PORT", args->port)->required();
    read->add_option("WIDTH", args->width, "8, 16 or 32 bits");
    read->callback([args] {
        // The 0xFFFF bound keeps the cast to u16 exact, so "0x10000" is refused as a bad port
        // rather than wrapped to 0.
        u16 p = static_cast<u16>(ParseNumber(args->port, 0xFFFF, "port"));
        u8 width = ParseWidth(args->width);
        TReadWrite& rw = Hardware();
        // ReadPort returns only a value and no status, so the error slot is cleared first.
        // CheckLastError then sees only what this read recorded.
        ClearLastError();
        u32 value = ReadPort(rw, p, width);
        CheckLastError("the port read");
        PrintLine(HexOfWidth(value, width));
    });

    CLI::App* write = port->add_subcommand("write", "write a port");
    write->add_option("PORT", args->port)->required();
    write->add_option("VALUE", args->value)->required();
    write->add_option("WIDTH", args->width, "8, 16 or 32 bits");
    write->callback([args] {
        u16 p = static_cast<u16>(ParseNumber(args->port, 0xFFFF, "port"));
        u8 width = ParseWidth(args->width);
        // Width 4 is handled apart because 1u << 32 is undefined. Width 2 gives (1u << 16) - 1 =
        // 0xFFFF as the largest value.
        u32 value = static_cast<u32>(ParseNumber(args->value, width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1, "value"));
        TReadWrite& rw = Hardware();
        ClearLastError();
        // The comma operator gives CheckLastError the first chance to report the recorded error.
        // If it returns, the generic Failure is thrown.
        if (!WritePort(rw, p, value, width)) CheckLastError("the port write"), throw Failure("the port write failed");
    });
}

}  // namespace hwtool
