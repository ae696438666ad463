// PCI search, PCI Express configuration and the memory search of TReadWrite.
#include <algorithm>
#include <array>
#include <cstring>
#include <string.h>
#include <vector>

#include "driver/Readwrite.h"

// ---- PCI search ----

u16 TReadWrite::FindPciFunction(u32 id, u8 index, u8 byClass) {
    // The lock is held over the whole walk so the many configuration reads are not interleaved
    // with other port or PCI requests; being recursive, it lets the nested PCI calls take it
    // again.
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    // Counts matches still to skip: index 0 returns the first match, index 2 the third.
    u32 countdown = index;
    for (u32 bus = 0; bus < 256; ++bus) {
        for (u8 device = 0; device < 32; ++device) {
            // The vendor/device dword of function 0; all ones or zero means no device in this
            // slot, and its functions 1 to 7 are then not tested either.
            u32 present = ReadPciDword(static_cast<u8>(bus), device, 0, 0);
            if (present == 0xFFFFFFFF || present == 0) continue;
            // Bit 7 of the header type byte at 0x0E marks a multi-function device; without it only
            // function 0 is tested.
            bool multi = ReadPciByte(static_cast<u8>(bus), device, 0, 0x0E) & 0x80;
            for (u8 function = 0; function < (multi ? 8 : 1); ++function) {
                if (!MatchPciFunction(static_cast<u8>(bus), device, function, id, byClass)) continue;
                // Packs the result as bus << 8 | device << 3 | function, the layout Bus, Dev and
                // Fn unpack: bus 2, device 3, function 1 gives 0x0219.
                if (countdown == 0) return static_cast<u16>(bus << 8 | device << 3 | function);
                --countdown;
            }
        }
    }
    return 0xFFFF;
}

bool TReadWrite::MatchPciFunction(u8 bus, u8 device, u8 function, u32 id, u8 byClass) {
    if (byClass == 0) {
        u32 v = ReadPciDword(bus, device, function, 0);
        // The dword holds the device ID in the high half and the vendor ID in the low half; an id
        // with 0xFFFF in either half matches any value there, so 0xFFFF8086 matches every device
        // of vendor 0x8086.
        return id == v || id == (v | 0x0000FFFF) || id == (v | 0xFFFF0000);
    }
    if (byClass == 1) {
        // Dropping the revision byte leaves the 24-bit class code: class, subclass, programming
        // interface.
        u32 c = ReadPciDword(bus, device, function, 8) >> 8;
        // Each entry lets bytes set to 0xFF in the id match anything: 0x0C03FF matches class code
        // 0x0C0330, since 0x0C0330 | 0xFF equals it.
        static const u32 wildcards[] = {0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00};
        for (u32 w : wildcards) {
            if (id == (c | w)) return true;
        }
        return false;
    }
    // Any other byClass matches nothing, so FindPciFunction then returns 0xFFFF.
    return false;
}

// ---- PCI Express ----

bool TReadWrite::SetPciExpressAddress(u8 bus, u8 device, u8 function, u16 offset) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    // An all-ones base means no memory-mapped configuration space is known; the callers then fall
    // back to the CF8/CFC road below offset 256.
    if (PciExpressBase == 0xFFFFFFFF) return false;
    // Bus, device and function take bits 20, 15 and 12, and the offset is cut to its dword: base
    // 0xE0000000, bus 1, device 2, function 3, offset 0x105 gives 0xE0113104 with lane 1.
    PciExpressAddress = PciExpressBase + (u32(bus) << 20) + (u32(device) << 15) + (u32(function) << 12) +
                        (offset & 0xFFC);
    PciExpressLane = static_cast<u8>(offset & 3);
    return true;
}

u8 TReadWrite::ReadPciExpressByte(u8 bus, u8 device, u8 function, u16 offset) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (SetPciExpressAddress(bus, device, function, offset)) {
        // Only whole dwords are read from the mapped space; the lane picks the byte, so lane 1
        // yields bits 8 to 15.
        return static_cast<u8>(ReadMemoryDword(PciExpressAddress) >> (8 * PciExpressLane));
    }
    return offset < 256 ? ReadPciByte(bus, device, function, offset) : 0xFF;
}

u16 TReadWrite::ReadPciExpressWord(u8 bus, u8 device, u8 function, u16 offset) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (SetPciExpressAddress(bus, device, function, offset)) {
        u32 dword = ReadMemoryDword(PciExpressAddress);
        // Lane 0 takes the low half; every other lane takes the high half.
        return static_cast<u16>(PciExpressLane == 0 ? dword : dword >> 16);
    }
    return offset < 256 ? ReadPciWord(bus, device, function, offset) : 0xFFFF;
}

u32 TReadWrite::ReadPciExpressDword(u8 bus, u8 device, u8 function, u16 offset) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (SetPciExpressAddress(bus, device, function, offset)) return ReadMemoryDword(PciExpressAddress);
    return offset < 256 ? ReadPciDword(bus, device, function, offset) : 0xFFFFFFFF;
}

bool TReadWrite::WritePciExpressByte(u8 bus, u8 device, u8 function, u16 offset, u8 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    // Below 256 writes always take the legacy PCI road, even when a mapped base is known, whereas
    // reads prefer the mapped space.
    if (offset < 256) return WritePciByte(bus, device, function, offset, value);
    if (!SetPciExpressAddress(bus, device, function, offset)) return false;
    u32 shift = 8 * PciExpressLane;
    u32 dword = ReadMemoryDword(PciExpressAddress);
    // Read-modify-write keeps the other three bytes: lane 2 with value 0xAB clears bits 16 to 23
    // and puts 0xAB there.
    dword = (dword & ~(0xFFu << shift)) | (u32(value) << shift);
    return WriteMemoryDword(dword, PciExpressAddress);
}

bool TReadWrite::WritePciExpressWord(u8 bus, u8 device, u8 function, u16 offset, u16 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (offset < 256) return WritePciWord(bus, device, function, offset, value);
    if (!SetPciExpressAddress(bus, device, function, offset)) return false;
    u32 dword = ReadMemoryDword(PciExpressAddress);
    dword = PciExpressLane == 0 ? (dword & 0xFFFF0000) | value : (dword & 0xFFFF) | (u32(value) << 16);
    return WriteMemoryDword(dword, PciExpressAddress);
}

bool TReadWrite::WritePciExpressDword(u8 bus, u8 device, u8 function, u16 offset, u32 value) {
    std::lock_guard<std::recursive_mutex> guard(RecordLock);
    if (offset < 256) return WritePciDword(bus, device, function, offset, value);
    if (!SetPciExpressAddress(bus, device, function, offset)) return false;
    return WriteMemoryDword(value, PciExpressAddress);
}

// ---- memory search ----
//
// Upwards the positions start, start + step, ... are tested in ascending
// order while the pattern lies wholly in the range. Downwards the positions
// start - patternLength, start - patternLength - step, ... are tested in
// descending order down to start - size. Memory is read in chunks of at most
// MemorySearchChunk bytes that overlap by patternLength - 1 bytes, so each
// position is tested once.
u64 TReadWrite::FindMemory(u32 size, u32 step, u64 start, u32 n, const u8* pattern, u32 patternLength,
                           bool backwards, u64* next, u32* remaining) {
    if (!pattern || patternLength == 0 || patternLength > MemorySearchChunk) return MemoryNotFound;
    // A zero step would never advance the position, so it is taken as 1.
    if (step == 0) step = 1;
    // The range [low, high), clipped to the address space.
    u64 low = 0, high = 0;
    if (backwards) {
        high = start;
        // Downwards the range stops at address 0 when size exceeds start.
        low = start >= size ? start - size : 0;
    } else {
        low = start;
        // Upwards an overflowing end is clipped to the top of the 64-bit space.
        high = start + size < start ? ~u64(0) : start + size;
    }
    if (high - low < patternLength) return MemoryNotFound;

    std::array<u8, MemorySearchChunk> chunk;
    u32 countdown = n;
    auto found = [&](u64 match) {
        if (backwards) {
            // Continue below the match: its highest position is match - 1.
            u64 top = match + patternLength - 1;
            if (next) *next = top;
            // A continued call with start = top and size = top - low covers [low, top), whose
            // highest tested position is top - patternLength = match - 1.
            if (remaining) *remaining = static_cast<u32>(top - low);
        } else {
            if (next) *next = match + 1;
            if (remaining) *remaining = static_cast<u32>(high - match - 1);
        }
        return match;
    };

    if (!backwards) {
        // The last position whose pattern lies wholly in the range; a step
        // that jumps past it ends the search.
        const u64 last = high - patternLength;
        u64 position = low;
        while (position <= last) {
            // Each chunk begins at the first untested position, so the last patternLength - 1
            // bytes of the previous chunk are read again.
            u32 length = static_cast<u32>(std::min<u64>(MemorySearchChunk, high - position));
            if (!ReadMemoryBlock(chunk.data(), length, position, 0)) return MemoryNotFound;
            u64 chunkBase = position;
            for (; position + patternLength <= chunkBase + length; position += step) {
                const u8* at = chunk.data() + (position - chunkBase);
                if (step == 1) {
                    // Only where its first byte is can the pattern begin.
                    const size_t left = chunkBase + length - patternLength + 1 - position;
                    const void* hit = std::memchr(at, pattern[0], left);
                    if (!hit) {
                        // The position now lies just past the chunk's last candidate, which is
                        // where the next chunk starts.
                        position += left;
                        break;
                    }
                    position += static_cast<const u8*>(hit) - at;
                    at = static_cast<const u8*>(hit);
                }
                if (*at != pattern[0] || std::memcmp(at, pattern, patternLength) != 0) continue;
                // The post-decrement returns on the match found while the countdown was 0, i.e.
                // the n-th one.
                if (countdown-- == 0) return found(position);
            }
            // Adding the step wrapped past 2^64, so no further position exists.
            if (position < chunkBase) return MemoryNotFound;  // wrapped past the end of the address space
        }
        return MemoryNotFound;
    }

    // Downwards: `position` is the next position to test, from the top.
    u64 position = high - patternLength;
    for (;;) {
        u64 chunkTop = position + patternLength;
        // The chunk ends where the pattern at `position` ends and reaches at most
        // MemorySearchChunk bytes down, never below low: low 0x1000, position 0x3000,
        // patternLength 4 gives base 0x2004 and length 4096.
        u64 chunkBase = chunkTop - low > MemorySearchChunk ? chunkTop - MemorySearchChunk : low;
        u32 length = static_cast<u32>(chunkTop - chunkBase);
        if (!ReadMemoryBlock(chunk.data(), length, chunkBase, 0)) return MemoryNotFound;
        for (;;) {
            if (step == 1) {
                // The highest place of the first byte is the next candidate.
                const void* hit = ::memrchr(chunk.data(), pattern[0], position - chunkBase + 1);
                if (!hit) {
                    if (chunkBase == low) return MemoryNotFound;
                    // The next chunk's top is then chunkBase - 1 + patternLength, overlapping this
                    // chunk by patternLength - 1 bytes.
                    position = chunkBase - 1;
                    break;
                }
                position = chunkBase + static_cast<u64>(static_cast<const u8*>(hit) - chunk.data());
            }
            const u8* at = chunk.data() + (position - chunkBase);
            if (*at == pattern[0] && std::memcmp(at, pattern, patternLength) == 0 && countdown-- == 0) {
                return found(position);
            }
            // Stops rather than step below low or wrap below address 0.
            if (position - low < step) return MemoryNotFound;
            position -= step;
            // Below the chunk, a new chunk is read whose top is the end of the pattern at the new
            // position.
            if (position < chunkBase) break;
        }
    }
}
