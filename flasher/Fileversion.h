#pragma once
// The version of a program file, from its version resource
// (os/FileVersionInfo.h).
#include <string>
#include <vector>

#include "base/Types.h"
#include "os/FileVersionInfo.h"

class TFileVersion {
public:
    explicit TFileVersion(const char* fileName);
    virtual ~TFileVersion();
    TFileVersion(const TFileVersion&) = delete;
    TFileVersion& operator=(const TFileVersion&) = delete;

    bool Open(const char* fileName);
    bool Load(const char* fileName);
    bool ReadTranslation();
    void Reset();

    // major, minor, release, build of the file version.
    u16 Major() const { return static_cast<u16>(FixedInfo.dwFileVersionMS >> 16); }
    u16 Minor() const { return static_cast<u16>(FixedInfo.dwFileVersionMS); }
    u16 Release() const { return static_cast<u16>(FixedInfo.dwFileVersionLS >> 16); }
    u16 Build() const { return static_cast<u16>(FixedInfo.dwFileVersionLS); }

    bool Valid = false;
    std::vector<u8> Data;
    os::VS_FIXEDFILEINFO FixedInfo {};
    const u8* Translation = nullptr;
    u32 TranslationCount = 0;
};

// "major.minor.release.build", or "major.minor.release" when build is 0;
// "0.0.0" for a file without a valid version.
std::string GetVersionString(const std::string& path);
