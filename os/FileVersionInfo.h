#pragma once
// Version resources of program files: what the version query functions of
// the system answer.
//
// A program carries its version resource as an ELF section named
// ".norvik.version" (FileVersionSection). The resource is a flat list of
// blocks, each a full path key with its value:
//
//   u16 Length        bytes of the whole block, padding included
//   u16 ValueLength   bytes of the value
//   u16 Type          0 (binary)
//   key               8-bit text with its NUL, then zeros to a 4-byte boundary
//   value             ValueLength bytes, then zeros to a 4-byte boundary
//
// Keys are the query paths: "\" holds the fixed file information and
// "\VarFileInfo\Translation" the language and code-page pairs. A program
// declares its resource with NORVIK_VERSION_RESOURCE (below).
#include <string>
#include <vector>

#include "base/Types.h"

namespace os {

inline constexpr const char* FileVersionSection = ".norvik.version";
inline constexpr u32 VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr u32 VS_FFI_STRUCVERSION = 0x00010000;
// Resources above this size are not version resources.
inline constexpr u32 MaxVersionResourceSize = 64 * 1024;

// The fixed file information record (52 bytes).
struct VS_FIXEDFILEINFO {
    u32 dwSignature;
    u32 dwStrucVersion;
    u32 dwFileVersionMS;
    u32 dwFileVersionLS;
    u32 dwProductVersionMS;
    u32 dwProductVersionLS;
    u32 dwFileFlagsMask;
    u32 dwFileFlags;
    u32 dwFileOS;
    u32 dwFileType;
    u32 dwFileSubtype;
    u32 dwFileDateMS;
    u32 dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The resource a program embeds: the two blocks laid out as above.
struct VersionResourceImage {
    u16 RootLength;
    u16 RootValueLength;
    u16 RootType;
    char RootKey[2];
    VS_FIXEDFILEINFO Fixed;
    u16 TranslationLength;
    u16 TranslationValueLength;
    u16 TranslationType;
    char TranslationKey[26];
    u16 Language;
    u16 CodePage;
};
static_assert(sizeof(VersionResourceImage) == 96);

constexpr VersionResourceImage MakeVersionResource(u16 major, u16 minor, u16 release, u16 build) {
    VS_FIXEDFILEINFO fixed {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION,
                            u32(major) << 16 | minor, u32(release) << 16 | build,
                            u32(major) << 16 | minor, u32(release) << 16 | build,
                            0x3F, 0, 0x40004 /* 32-bit program on NT */, 1 /* application */, 0, 0, 0};
    return VersionResourceImage {60, 52, 0, {'\\', 0}, fixed,
                                 36, 4, 0, "\\VarFileInfo\\Translation", 0x0409, 1252};
}

// Declares the program's version resource; use once, in a source file of
// the program itself (not of a library, whose unused objects are dropped).
#define NORVIK_VERSION_RESOURCE(major, minor, release, build)                       \
    __attribute__((section(".norvik.version"), used)) const os::VersionResourceImage \
        NorvikVersionResource = os::MakeVersionResource(major, minor, release, build)

// The size of the version resource of a file; 0 when the file cannot be
// read, is no ELF file, has no such section or one above the maximum.
u32 GetFileVersionInfoSize(const std::string& path);
// Copies the resource into `data` (at least `size` bytes of it); false on
// any failure of the above or when `size` is smaller than the resource.
bool GetFileVersionInfo(const std::string& path, u32 size, void* data);
// The value of the block whose key equals `subBlock` in the resource
// `block` of `blockSize` bytes: a pointer into the block and its length.
// False when no whole block has that key.
bool VerQueryValue(const void* block, u32 blockSize, const std::string& subBlock, const void** value,
                   u32* length);

}  // namespace os
