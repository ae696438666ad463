#pragma once
// Test helper: a minimal 64-bit ELF file whose only content is a version
// resource section (os/FileVersionInfo.h), and resource blocks built by hand.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/Types.h"
#include "os/FileVersionInfo.h"

namespace os::testing {

inline std::vector<u8> BytesOf(const os::VersionResourceImage& image) {
    std::vector<u8> bytes(sizeof image);
    std::memcpy(bytes.data(), &image, sizeof image);
    return bytes;
}

// Writes an ELF file at `path` with a section named `sectionName` holding
// `resource`; false when the file cannot be written.
inline bool WriteElfWithSection(const std::string& path, const std::vector<u8>& resource,
                                const std::string& sectionName = os::FileVersionSection) {
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    const u64 namesAt = sizeof(Elf64_Ehdr);
    const u64 resourceAt = namesAt + names.size();
    const u64 sectionsAt = (resourceAt + resource.size() + 7) & ~u64(7);

    Elf64_Ehdr eh {};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shoff = sectionsAt;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;

    Elf64_Shdr sections[3] {};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = names.size();
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = resourceAt;
    sections[2].sh_size = resource.size();

    std::vector<u8> file(sectionsAt + sizeof sections, 0);
    std::memcpy(file.data(), &eh, sizeof eh);
    std::memcpy(file.data() + namesAt, names.data(), names.size());
    if (!resource.empty()) std::memcpy(file.data() + resourceAt, resource.data(), resource.size());
    std::memcpy(file.data() + sectionsAt, sections, sizeof sections);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

}  // namespace os::testing
