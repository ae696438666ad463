// hwtool mem read ADDR LEN (a hex dump), hwtool mem write ADDR VALUE [8|16|32]
#include <vector>

#include "common/Hextext.h"
#include "driver/Readwrite.h"
#include "os/Error.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

// The longest dump is 1 MiB (2^20 bytes). This also keeps the length within the u32 it is cast to.
constexpr u64 kMaxDump = 1u << 20;

struct MemArgs {
    std::string address, length, value, width = "8";
};

}  // namespace

void AddMemCommands(CLI::App& app) {
    // A single argument block serves both subcommands and stays alive through the callbacks that
    // capture it. require_subcommand(1) lets only one of them run per call.
    auto args = std::make_shared<MemArgs>();
    CLI::App* mem = app.add_subcommand("mem", "physical memory");
    mem->require_subcommand(1);

    CLI::App* read = mem->add_subcommand("read", "dump physical memory");
    read->add_option("ADDR", args->address)->required();
    read->add_option("LEN", args->length)->required();
    read->callback([args] {
        u64 address = ParseNumber(args->address, ~u64(0), "address");
        u32 length = static_cast<u32>(ParseNumber(args->length, kMaxDump, "length"));
        // A zero length is refused before any buffer is made or the driver is asked.
        if (length == 0) throw Failure("the length is 0");
        std::vector<u8> buffer(length);
        TReadWrite& rw = Hardware();
        ClearLastError();
        // ReadMemory reports failure itself. The last error, if one is set, supplies the reason;
        // otherwise a plain Failure is thrown.
        if (!rw.ReadMemory(buffer.data(), length, address)) {
            CheckLastError("the memory read");
            throw Failure("the memory read failed");
        }
        TStringList lines;
        HexDump(buffer.data(), static_cast<i32>(length), lines, true);
        for (const auto& line : lines) PrintLine(line);
    });

    CLI::App* write = mem->add_subcommand("write", "write physical memory");
    write->add_option("ADDR", args->address)->required();
    write->add_option("VALUE", args->value)->required();
    write->add_option("WIDTH", args->width, "8, 16 or 32 bits");
    write->callback([args] {
        u64 address = ParseNumber(args->address, ~u64(0), "address");
        u8 width = ParseWidth(args->width);
        // For 4 bytes the widest value is given outright, because 1u << 32 is undefined for a
        // 32-bit unsigned. Widths of 1 and 2 bytes give 0xFF and 0xFFFF.
        u32 value = static_cast<u32>(ParseNumber(args->value, width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1, "value"));
        TReadWrite& rw = Hardware();
        ClearLastError();
        bool ok = width == 1   ? rw.WriteMemoryByte(static_cast<u8>(value), address)
                  : width == 2 ? rw.WriteMemoryWord(static_cast<u16>(value), address)
                               : rw.WriteMemoryDword(value, address);
        if (!ok) {
            CheckLastError("the memory write");
            throw Failure("the memory write failed");
        }
    });
}

}  // namespace hwtool
