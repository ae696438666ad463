#pragma once
// The driver loader: puts the I/O driver KvrDrv202 in place from the images
// the program carries, registers and starts its kernel service and opens its
// device. One process-wide loader, created by TReadWrite.
#include <string>

#include "base/Types.h"
#include "os/Handle.h"

// The image that suits the running system.
class TDriverImage {
public:
    // Chooses by the OS code and the native processor architecture (not by
    // whether the process runs under WOW64): the 9x family the VxD image,
    // else the IA-64 or x64 image, else the x86 image on a 32-bit system; no
    // image for an OS code below 16 nor under WOW64 on another processor.
    TDriverImage();

    const u8* Data = nullptr;  // null when no image fits
    u32 Size = 0;
};

class TLoadDriver {
public:
    static TLoadDriver* Instance(bool overwriteImage, bool stopOnFree, bool deleteOnFree);
    static void Release();

    TLoadDriver(bool overwriteImage, bool stopOnFree, bool deleteOnFree);
    ~TLoadDriver();
    TLoadDriver(const TLoadDriver&) = delete;
    TLoadDriver& operator=(const TLoadDriver&) = delete;

    os::Handle GetHandle() const { return Device; }

    // Builds the driver file's path and the device path for the NT family
    // ("<folder>/drivers/<name>.sys", "\\.\<name>") and the 9x family
    // ("<folder>/<name>.vxd", "\\.\" and that path).
    static void BuildSysPaths(std::string& folder, std::string& devicePath, const std::string& name);
    static void BuildVxdPaths(std::string& folder, std::string& devicePath, const std::string& name);
    // Writes the image through a temporary file renamed over `path`.
    static bool WriteImageFile(const std::string& path, const u8* data, u32 size);

    // The text shown when the device cannot be opened.
    static const char* const LoadErrorText;

private:
    os::Handle InstallAndOpen(const std::string& name, const u8* image, u32 imageSize);
    // False when the file could not be put in place (the failure is shown).
    bool PlaceImageFile(const std::string& path, const u8* image, u32 imageSize);
    os::Handle OpenDevice(const std::string& devicePath) const;
    os::Handle OpenThroughService(const std::string& name, const std::string& filePath,
                                  const std::string& devicePath, bool alreadyRunning);
    void CloseDriver(os::Handle device);
    bool StopDriverService();
    bool DeleteDriverService();
    void ShowLoadError() const;

    os::Handle Device = os::InvalidHandle;
    TDriverImage* Image = nullptr;
    bool OverwriteImage;
    bool StopOnFree;
    bool DeleteOnFree;
    std::string Name = "KvrDrv202";
    int OsCode = 0;
};
