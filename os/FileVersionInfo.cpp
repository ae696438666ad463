/*
 * Finds the version resource in a 64-bit little-endian ELF file and walks its blocks. FindSection
 * validates the header and the section table, reads the section-name table and locates the named
 * section. ResourceOf opens the file, sets the last error on failure and leaves the descriptor for
 * its caller to close. VerQueryValue needs no file: it scans a resource already copied into
 * memory.
 */
#include "os/FileVersionInfo.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Error.h"

namespace os {
namespace {

// Three u16 fields: Length, ValueLength and Type.
constexpr u32 BlockHeader = 6;
// Caps on the section count and the name table size bound the memory a damaged file can make this
// code allocate.
constexpr u32 MaxSections = 4096;
constexpr u64 MaxNameTable = 1 << 20;

// Rounds up to a multiple of 4, e.g. 31 becomes 32 and 32 stays 32.
u32 Align4(u32 n) { return (n + 3) & ~3u; }

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, u64 offset, void* buffer, size_t size) {
    u8* p = static_cast<u8*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes means end of file before `size` bytes, which counts as failure. A
        // short read continues the loop.
        if (n <= 0) return false;
        p += n;
        offset += static_cast<u64>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The file offset and size of the version section; false when there is none.
bool FindSection(int fd, u64& offset, u64& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const u64 fileSize = static_cast<u64>(st.st_size);
    Elf64_Ehdr eh {};
    if (!ReadAt(fd, 0, &eh, sizeof eh)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shnum > MaxSections || eh.e_shstrndx >= eh.e_shnum)
        return false;
    const u64 tableSize = u64(eh.e_shnum) * sizeof(Elf64_Shdr);
    // Written as a subtraction so that a huge offset plus the table size cannot wrap around.
    // e_shoff <= fileSize is checked first, so the subtraction itself cannot wrap.
    if (eh.e_shoff > fileSize || tableSize > fileSize - eh.e_shoff) return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(fd, eh.e_shoff, sections.data(), tableSize)) return false;

    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > MaxNameTable || names.sh_offset > fileSize ||
        names.sh_size > fileSize - names.sh_offset)
        return false;
    // One extra zero byte ends the table, so strcmp stops even when the last name has no NUL of
    // its own.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!ReadAt(fd, names.sh_offset, nameTable.data(), names.sh_size)) return false;

    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size || std::strcmp(nameTable.data() + s.sh_name, FileVersionSection) != 0)
            continue;
        // Only the first section with the name is considered. If it has the wrong type or lies
        // outside the file, the search fails rather than trying later sections.
        if (s.sh_type != SHT_PROGBITS || s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset) return false;
        offset = s.sh_offset;
        size = s.sh_size;
        return true;
    }
    return false;
}

// The resource's offset and size in an open file; size 0 when it has none.
u32 ResourceOf(const std::string& path, int& fd, u64& offset) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    u64 size = 0;
    // The 64 KiB cap keeps the size within u32.
    if (!FindSection(fd, offset, size) || size == 0 || size > MaxVersionResourceSize) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return static_cast<u32>(size);
}

}  // namespace

u32 GetFileVersionInfoSize(const std::string& path) {
    int fd = -1;
    u64 offset = 0;
    u32 size = ResourceOf(path, fd, offset);
    // The descriptor may be open even when ResourceOf failed, so it is closed whenever it is
    // valid.
    if (fd >= 0) ::close(fd);
    return size;
}

bool GetFileVersionInfo(const std::string& path, u32 size, void* data) {
    int fd = -1;
    u64 offset = 0;
    u32 have = ResourceOf(path, fd, offset);
    bool ok = have != 0 && size >= have && ReadAt(fd, offset, data, have);
    if (fd >= 0) ::close(fd);
    // A failure inside ResourceOf keeps the error that ResourceOf set.
    if (have != 0 && !ok) SetLastError(size < have ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_DATA);
    return ok;
}

bool VerQueryValue(const void* block, u32 blockSize, const std::string& subBlock, const void** value,
                   u32* length) {
    const u8* p = static_cast<const u8*>(block);
    if (!p) return false;
    // The check at the loop's end keeps at <= blockSize, so this subtraction never wraps.
    for (u32 at = 0; blockSize - at >= BlockHeader;) {
        u16 blockLength = 0, valueLength = 0;
        std::memcpy(&blockLength, p + at, 2);
        std::memcpy(&valueLength, p + at + 2, 2);
        // Requiring at least 6 bytes means each step advances at by 8 or more, so the loop always
        // ends.
        if (blockLength < BlockHeader || blockLength > blockSize - at) return false;
        const char* key = reinterpret_cast<const char*>(p + at + BlockHeader);
        const u32 keyRoom = blockLength - BlockHeader;
        const size_t keyLength = strnlen(key, keyRoom);
        // After this check the key is NUL-terminated inside its block, so the string comparison
        // below stays within the block.
        if (keyLength == keyRoom) return false;  // a key without its NUL
        // For the root key "\" this is Align4(6 + 1 + 1) = 8, and its 52-byte value fills a
        // 60-byte block. For the 24-character Translation key it is Align4(31) = 32, leaving room
        // for the 4-byte value in 36 bytes.
        const u32 valueAt = Align4(BlockHeader + static_cast<u32>(keyLength) + 1);
        // A block whose key matches but whose value overflows it is skipped, not returned. The
        // Type field is not checked.
        if (valueAt <= blockLength && valueLength <= blockLength - valueAt && subBlock == key) {
            *value = p + at + valueAt;
            *length = valueLength;
            return true;
        }
        at += Align4(blockLength);
        if (at > blockSize) return false;
    }
    return false;
}

}  // namespace os
