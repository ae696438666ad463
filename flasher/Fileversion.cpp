/*
 * Loads a file's version resource into Data, copies its root fixed-info block into FixedInfo and
 * points Translation into Data. Open runs Reset, Load and ReadTranslation in that order. Any
 * failure resets everything, so Valid is false and every version field reads zero.
 */
#include "flasher/Fileversion.h"

#include <cstring>

TFileVersion::TFileVersion(const char* fileName) { Open(fileName); }

TFileVersion::~TFileVersion() { Reset(); }

bool TFileVersion::Open(const char* fileName) {
    if (!fileName) return false;
    Reset();
    if (!Load(fileName) || !ReadTranslation()) Reset();
    return Valid;
}

bool TFileVersion::Load(const char* fileName) {
    const u32 size = os::GetFileVersionInfoSize(fileName);
    if (size == 0) return false;
    Data.assign(size, 0);
    if (!os::GetFileVersionInfo(fileName, size, Data.data())) return false;
    const void* root = nullptr;
    u32 length = 0;
    // The root block is copied only when it is at least as long as FixedInfo, and it counts only
    // when its signature matches.
    if (os::VerQueryValue(Data.data(), size, "\\", &root, &length) && length >= sizeof FixedInfo) {
        std::memcpy(&FixedInfo, root, sizeof FixedInfo);
        Valid = FixedInfo.dwSignature == os::VS_FFI_SIGNATURE;
    }
    return Valid;
}

bool TFileVersion::ReadTranslation() {
    if (!Valid) return false;
    const void* value = nullptr;
    u32 length = 0;
    if (!os::VerQueryValue(Data.data(), static_cast<u32>(Data.size()), "\\VarFileInfo\\Translation", &value, &length))
        return false;
    Translation = static_cast<const u8*>(value);
    // Each entry is taken as 4 bytes, so a 10-byte table gives 2 entries and the leftover bytes
    // are dropped.
    TranslationCount = length / 4;
    return true;
}

void TFileVersion::Reset() {
    Valid = false;
    Translation = nullptr;
    TranslationCount = 0;
    std::memset(&FixedInfo, 0, sizeof FixedInfo);
    Data.clear();
    Data.shrink_to_fit();
}

std::string GetVersionString(const std::string& path) {
    TFileVersion version(path.c_str());
    std::string text = std::to_string(version.Major()) + "." + std::to_string(version.Minor()) + "." +
                       std::to_string(version.Release());
    if (version.Build() != 0) {
        text += '.';
        text += std::to_string(version.Build());
    }
    return text;
}
