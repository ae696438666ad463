// The statements of physical memory (below 4 GB), processor choice, MSRs and
// CPUID. A memory or MSR request that fails fails its statement.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/Hextext.h"
#include "common/Osversion.h"
#include "interpreter/Interpreter.h"

using script::Keyword;

namespace {

// FindMemory's answer, cut to 32 bits, is compared with this to decide that nothing was found.
constexpr u32 NotFound = 0xFFFFFFFF;
// The memory search reads in chunks of this size; no pattern may be longer.
constexpr size_t MaxPatternLength = MemorySearchChunk;

// Any width other than 8 or 16 is printed as a dword.
UnicodeString WidthText(u32 value, int width) {
    return width == 8 ? HexByteText(value) : width == 16 ? HexWordText(value) : HexDwordText(value);
}

// Lines a hex dump of `length` bytes with header adds.
int DumpLines(u32 length) {
    // One header line plus one line per started row of 16 bytes: 256 bytes give 17 lines, 17 bytes
    // give 3, and 0 bytes give 1.
    return 1 + static_cast<int>((length + 15) / 16);
}

// The statements reach memory below 4 GB only: an area must end there.
constexpr wchar_t AreaAbove4GB[] = L"Memory area crosses 4 GB!";
// Summed in 64 bits so it cannot wrap. 0xFFFFFF00 with length 0x100 ends exactly at 4 GB and
// passes; length 0x101 fails.
bool EndsBelow4GB(u32 address, u32 length) { return u64(address) + length <= (u64(1) << 32); }

}  // namespace

bool TInterpreter::RunMemory(Keyword keyword, i32* result) {
    const bool read = keyword == Keyword::R || keyword == Keyword::R16 || keyword == Keyword::R32;
    const int width = keyword == Keyword::R16 || keyword == Keyword::W16   ? 16
                      : keyword == Keyword::R32 || keyword == Keyword::W32 ? 32
                                                                           : 8;
    // A read takes only the address; a write takes the address and then the value.
    if (!TakeNumberParams(read ? 1 : 2)) return false;
    const u32 address = static_cast<u32>(NumberParams[0]);
    // One access of the statement's width: width code 0, 1, 2 for 1, 2, 4 bytes.
    const u32 bytes = static_cast<u32>(width / 8);
    const u32 widthCode = width == 8 ? 0 : width == 16 ? 1 : 2;
    if (read) {
        u32 value = 0;
        // A failed read delivers nothing and leaves TargetRegister untouched.
        if (!ReadWrite->ReadMemoryBlock(&value, bytes, address, widthCode)) return Fail(script::CommandFail);
        Deliver(value, result);
        MessageText = L"Read Memory Address " + HexDwordTextMin(address) + L" = " + WidthText(value, width);
        return true;
    }
    const u32 raw = static_cast<u32>(NumberParams[1]);
    // The value is cut to the access width, so W16 with 0x12345678 writes 0x5678, and the message
    // shows the value that was written.
    const u32 value = width == 8 ? (raw & 0xFF) : width == 16 ? (raw & 0xFFFF) : raw;
    if (!ReadWrite->WriteMemoryBlock(&value, bytes, address, widthCode)) return Fail(script::CommandFail);
    MessageText = L"Write Memory Address " + HexDwordTextMin(address) + L" = " + WidthText(value, width);
    return true;
}

bool TInterpreter::RunDumpMemory() {
    if (!TakeNumberParams(1)) return false;
    // The size is optional (256); a word that is no operand stays as the file name.
    if (!TakeNumberParam(0, 1)) NumberParams[1] = 0x100;
    // Any word still left after the address and size is taken as a file name.
    const bool withFile = !Tokens.empty();
    if (withFile && !TakeFileNameParam()) return false;
    const u32 address = static_cast<u32>(NumberParams[0]);
    const u32 size = static_cast<u32>(NumberParams[1]);
    // The check also applies to the default size.
    if (!EndsBelow4GB(address, size)) return Fail(AreaAbove4GB);
    MessageText = L"Dump Memory: Address=" + HexDwordTextMin(address) + L", Size=" + HexDwordTextMin(size);

    // Sizes above the bound are answered as a buffer that cannot be had.
    std::unique_ptr<u8[]> buffer;
    // Size 0 still allocates one byte, so a null buffer here can only mean a failed allocation or
    // a size above MaxDumpSize.
    if (size <= MaxDumpSize) buffer.reset(new (std::nothrow) u8[size == 0 ? 1 : size]());
    if (!buffer) {
        MessageText += L" - Allocate buffer error";
        // The statement still counts as a success, but it adds no dump.
        return true;
    }
    // Checked before memory is read, so a full output list fails before any memory is touched.
    if (!ReserveOutput(DumpLines(size))) return false;
    // Size 0 reads nothing and dumps an empty buffer.
    if (size != 0 && !ReadWrite->ReadMemory(buffer.get(), size, address)) return Fail(script::CommandFail);
    // The dump joins the output lines only once the statement has succeeded.
    TStringList dump;
    HexDump(buffer.get(), static_cast<i32>(size), dump, true);
    buffer.reset();

    if (withFile) {
        const UnicodeString& name = TextParams[0];
        // The file gets the existing output lines followed by this dump. If writing fails,
        // OutputLines stays unchanged because the dump is still held locally.
        if (!SaveOutputLines(name, dump)) {
            MessageText += L" - File write error: " + name;
            return false;
        }
        MessageText += L", File=" + name;
    }
    for (const UnicodeString& line : dump) OutputLines.Add(line);
    return true;
}

bool TInterpreter::RunFindMemory(i32* result) {
    // Checked before any word is taken, so /S is found wherever it stands. The first five words
    // are still taken in order as start, length, step, match and pattern.
    const bool textMode = HasToken(L"/S");
    if (!TakeNumberParams(4) || !TakeTextParams(1)) return false;
    const u32 start = static_cast<u32>(NumberParams[0]);
    const u32 length = static_cast<u32>(NumberParams[1]);
    const u32 step = static_cast<u32>(NumberParams[2]);
    const u32 match = static_cast<u32>(NumberParams[3]);
    const UnicodeString& word = TextParams[0];
    if (!EndsBelow4GB(start, length)) return Fail(AreaAbove4GB);

    // A byte list, or else the word's characters, one byte each.
    std::vector<u8> pattern(256);
    i32 count = 0;
    // Unless /S is given, the word is tried as a byte list first; a word that is not one falls
    // back to its characters.
    if (!textMode && ParseByteList(word, pattern.data(), &count)) {
        pattern.resize(static_cast<size_t>(count));
    } else {
        // The length limit applies only to the character form; a byte list holds at most 256
        // bytes.
        if (word.size() > MaxPatternLength)
            return Fail(L"Pattern is longer than 4096 bytes!");
        pattern.clear();
        // Characters up to 0xFF become their own byte, and any higher character becomes '?'.
        for (wchar_t c : word) pattern.push_back(static_cast<u32>(c) < 0x100 ? static_cast<u8>(c) : u8('?'));
    }
    // Room for a 256-byte dump (17 lines) is required even when the search finds nothing.
    if (!ReserveOutput(DumpLines(256))) return false;

    const u64 found = ReadWrite->FindMemory(length, step, start, match, pattern.data(),
                                            static_cast<u32>(pattern.size()), false, nullptr, nullptr);
    const u32 value = static_cast<u32>(found);
    // Delivered even when nothing is found, so the script receives NotFound itself.
    Deliver(value, result);
    MessageText = L"Find Memory: " + HexDwordTextMin(start) + L", " + HexDwordTextMin(length) + L", " +
                  HexDwordTextMin(step) + L", " + HexDwordTextMin(match) + L" - " +
                  (value == NotFound ? UnicodeString(L"not found") : HexDwordTextMin(value));
    if (value != NotFound) {
        std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[256]());
        if (buffer) {
            // The 256 bytes from the match are dumped straight into OutputLines. If the buffer
            // cannot be allocated, the statement still succeeds without a dump.
            ReadWrite->ReadMemory256(buffer.get(), value);
            HexDump(buffer.get(), 256, OutputLines, true);
        }
    }
    return true;
}

bool TInterpreter::RunCpu() {
    if (!TakeNumberParams(1)) return false;
    const u32 cpu = static_cast<u32>(NumberParams[0]);
    const u32 processors = TOsVersion::Instance()->GetProcessorCount();
    // A single-processor machine refuses every number, including 1.
    if (processors <= 1) return Fail(L"Error: single CPU system!");
    // Processors are counted from 1; numbers beyond the machine are refused
    // before anything is recorded.
    if (cpu == 0 || cpu > processors)
        return Fail(L"Error: CPU number is 1 to " + std::to_wstring(processors) + L"!");
    // Taken before the switch, so a failed switch can be undone.
    const u32 previous = ReadWrite->GetCurrentCpu();
    if (!ReadWrite->SetCurrentCpu(cpu, false)) {
        ReadWrite->RestoreCurrentCpu(previous);
        return Fail(L"Error to switch CPU!");
    }
    MessageText = L"Current CPU = CPU" + std::to_wstring(cpu);
    return true;
}

bool TInterpreter::RunReadMsr() {
    if (!TakeNumberParams(1)) return false;
    if (!ReserveOutput(2)) return false;
    CpuRegisters.Ecx = static_cast<u32>(NumberParams[0]);
    if (!ReadWrite->ReadMsrRegs(&CpuRegisters)) return Fail(script::CommandFail);
    // The four registers are copied into locals A to D. Ecx holds the MSR number given unless the
    // call changed it.
    Registers[10] = static_cast<i32>(CpuRegisters.Eax);
    Registers[11] = static_cast<i32>(CpuRegisters.Ebx);
    Registers[12] = static_cast<i32>(CpuRegisters.Ecx);
    Registers[13] = static_cast<i32>(CpuRegisters.Edx);
    MessageText = L"Read MSR " + HexDwordTextMin(static_cast<u32>(NumberParams[0])) +
                  L" : High 32bit(EDX) = " + HexDwordText(CpuRegisters.Edx) + L", Low 32bit(EAX) = " +
                  HexDwordText(CpuRegisters.Eax);
    // EDX is the high half and EAX the low half: Edx 1 with Eax 2 shows 0x0000000100000002.
    PrintBinary64(&OutputLines, (static_cast<u64>(CpuRegisters.Edx) << 32) | CpuRegisters.Eax);
    return true;
}

bool TInterpreter::RunWriteMsr() {
    // The operands are the MSR number, then the high half (EDX), then the low half (EAX).
    if (!TakeNumberParams(3)) return false;
    // Two lines: PrintBinary64's header and its value.
    if (!ReserveOutput(2)) return false;
    CpuRegisters.Ecx = static_cast<u32>(NumberParams[0]);
    CpuRegisters.Edx = static_cast<u32>(NumberParams[1]);
    CpuRegisters.Eax = static_cast<u32>(NumberParams[2]);
    if (!ReadWrite->WriteMsrRegs(&CpuRegisters)) return Fail(script::CommandFail);
    MessageText = L"Write MSR " + HexDwordTextMin(static_cast<u32>(NumberParams[0])) +
                  L" : High 32bit(EDX) = " + HexDwordText(CpuRegisters.Edx) + L", Low 32bit(EAX) = " +
                  HexDwordText(CpuRegisters.Eax);
    PrintBinary64(&OutputLines, (static_cast<u64>(CpuRegisters.Edx) << 32) | CpuRegisters.Eax);
    return true;
}

bool TInterpreter::RunCpuid() {
    if (!TakeNumberParams(1)) return false;
    // Five lines: the bit header and one line for each of the four registers.
    if (!ReserveOutput(5)) return false;
    CpuRegisters.Eax = static_cast<u32>(NumberParams[0]);
    // Sub-leaf 0, so that leaves with sub-leaves answer the same every time.
    CpuRegisters.Ecx = 0;
    ReadWrite->Cpuid(&CpuRegisters);
    // As with RDMSR, EAX to EDX land in locals A to D.
    Registers[10] = static_cast<i32>(CpuRegisters.Eax);
    Registers[11] = static_cast<i32>(CpuRegisters.Ebx);
    Registers[12] = static_cast<i32>(CpuRegisters.Ecx);
    Registers[13] = static_cast<i32>(CpuRegisters.Edx);
    MessageText = L"CPUID " + HexDwordTextMin(static_cast<u32>(NumberParams[0]));
    OutputLines.Add(L"                 31    24 23    16 15     8 7      0");
    const std::pair<const wchar_t*, u32> lines[] = {{L"EAX = ", CpuRegisters.Eax},
                                                    {L"EBX = ", CpuRegisters.Ebx},
                                                    {L"ECX = ", CpuRegisters.Ecx},
                                                    {L"EDX = ", CpuRegisters.Edx}};
    // Each line is the register name, its dword text and its 32-bit binary groups, with the groups
    // lining up under the header.
    for (const auto& [name, value] : lines) OutputLines.Add(name + HexDwordText(value) + L" " + Binary32Text(value));
    return true;
}
