// hwtool pci read BUS DEV FN OFF [8|16|32], hwtool pci write BUS DEV FN OFF VALUE [8|16|32]
#include "driver/Readwrite.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

struct PciArgs {
    std::string bus, device, function, offset, value, width = "8";
};

struct PciPlace {
    u8 bus, device, function;
    u16 offset;
};

PciPlace PlaceOf(const PciArgs& a, u8 width) {
    // The limits follow the configuration address: bus up to 255, device up to 31, function up to
    // 7 and offset up to 0xFFF, the last byte of a 4 KiB space.
    PciPlace p{static_cast<u8>(ParseNumber(a.bus, 255, "bus")), static_cast<u8>(ParseNumber(a.device, 31, "device")),
               static_cast<u8>(ParseNumber(a.function, 7, "function")),
               static_cast<u16>(ParseNumber(a.offset, 0xFFF, "offset"))};
    // The offset must be a multiple of the access width. Offset 0x06 passes for 8 and 16 bits but
    // fails for 32, since 6 % 4 = 2.
    if (p.offset % width != 0) throw Failure("the offset is not aligned to the width");
    return p;
}

// Registers the four place arguments in the order BUS DEV FN OFF. Read and write both bind them to
// the same PciArgs.
void AddPlace(CLI::App* cmd, PciArgs& a) {
    cmd->add_option("BUS", a.bus)->required();
    cmd->add_option("DEV", a.device)->required();
    cmd->add_option("FN", a.function)->required();
    cmd->add_option("OFF", a.offset)->required();
}

}  // namespace

void AddPciCommands(CLI::App& app) {
    auto args = std::make_shared<PciArgs>();
    CLI::App* pci = app.add_subcommand("pci", "PCI configuration space");
    pci->require_subcommand(1);

    CLI::App* read = pci->add_subcommand("read", "read a configuration register");
    AddPlace(read, *args);
    read->add_option("WIDTH", args->width, "8, 16 or 32 bits");
    read->callback([args] {
        // The width is parsed first because PlaceOf needs it for the alignment check.
        u8 width = ParseWidth(args->width);
        PciPlace p = PlaceOf(*args, width);
        TReadWrite& rw = Hardware();
        ClearLastError();
        u32 value = width == 1   ? rw.ReadPciExpressByte(p.bus, p.device, p.function, p.offset)
                    : width == 2 ? rw.ReadPciExpressWord(p.bus, p.device, p.function, p.offset)
                                 : rw.ReadPciExpressDword(p.bus, p.device, p.function, p.offset);
        // The read functions return only the value, with no success flag, so a failure shows only
        // through the last error.
        CheckLastError("the configuration read");
        PrintLine(HexOfWidth(value, width));
    });

    CLI::App* write = pci->add_subcommand("write", "write a configuration register");
    AddPlace(write, *args);
    write->add_option("VALUE", args->value)->required();
    write->add_option("WIDTH", args->width, "8, 16 or 32 bits");
    write->callback([args] {
        u8 width = ParseWidth(args->width);
        PciPlace p = PlaceOf(*args, width);
        // The value limit follows the width as in mem write, with 0xFFFFFFFF given outright for 4
        // bytes.
        u32 value = static_cast<u32>(ParseNumber(args->value, width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1, "value"));
        TReadWrite& rw = Hardware();
        ClearLastError();
        bool ok = width == 1   ? rw.WritePciExpressByte(p.bus, p.device, p.function, p.offset, static_cast<u8>(value))
                  : width == 2 ? rw.WritePciExpressWord(p.bus, p.device, p.function, p.offset, static_cast<u16>(value))
                               : rw.WritePciExpressDword(p.bus, p.device, p.function, p.offset, value);
        // A write reports failure itself, and the last error is tried first for a reason before
        // the generic text.
        if (!ok) {
            CheckLastError("the configuration write");
            throw Failure("the configuration write failed (offsets of 256 and above need PCI Express)");
        }
    });
}

}  // namespace hwtool
