// hwtool msr read MSR [CPU]
#include "common/Hextext.h"
#include "common/Osversion.h"
#include "driver/Readwrite.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

struct MsrArgs {
    std::string msr, cpu;
};

}  // namespace

void AddMsrCommands(CLI::App& app) {
    auto args = std::make_shared<MsrArgs>();
    CLI::App* msr = app.add_subcommand("msr", "model-specific registers");
    msr->require_subcommand(1);

    CLI::App* read = msr->add_subcommand("read", "read an MSR (on processor CPU, counted from 1)");
    read->add_option("MSR", args->msr)->required();
    read->add_option("CPU", args->cpu);
    read->callback([args] {
        u32 number = static_cast<u32>(ParseNumber(args->msr, 0xFFFFFFFF, "MSR"));
        TReadWrite& rw = Hardware();
        if (!args->cpu.empty()) {
            u32 cpu = static_cast<u32>(ParseNumber(args->cpu, 0xFFFFFFFF, "processor"));
            // The count is used only for the error text and the one-processor exception below. If
            // processor 5 is refused on a 4-processor machine, the message reads "there is no
            // processor 5 (the machine has 4)".
            u32 count = TOsVersion::Instance()->GetProcessorCount();
            // The calling thread is pinned to the processor; a one-processor
            // machine has only processor 1, which needs no pinning.
            if (!rw.SetCurrentCpu(cpu, true) && !(cpu == 1 && count == 1)) {
                throw Failure("there is no processor " + args->cpu + " (the machine has " + std::to_string(count) + ")");
            }
        }
        ClearLastError();
        CpuRegs regs{0, 0, number, 0};
        if (!rw.ReadMsrRegs(&regs)) {
            CheckLastError("the MSR read");
            throw Failure("the MSR read failed");
        }
        // The MSR's 64 bits come back split, with Edx as the high half and Eax as the low. Edx 0x1
        // and Eax 0x2 print as the value 0x100000002.
        PrintLine(HexQwordText(u64(regs.Edx) << 32 | regs.Eax));
    });
}

}  // namespace hwtool
