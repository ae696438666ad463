#pragma once
// The driver images the programs carry: small tagged blobs of our own, one
// per architecture the loader chooses between. The loader writes one to the
// driver folder; the driver accepts only its own image for the running
// system's architecture.
//
// Layout: a 40-byte header, then the body.
//   0-7    magic "NVKDRV\r\n"
//   8-11   version (KvrImageVersion)
//   12-15  architecture (KvrImageArch)
//   16-19  body size
//   20-23  FNV-1a sum of the body
//   24-39  driver name, zero-padded ("KvrDrv202")
#include <cstddef>

#include "base/Types.h"

enum class KvrImageArch : u32 { None = 0, Vxd = 1, X86 = 2, Ia64 = 3, X64 = 4 };

inline constexpr u32 KvrImageVersion = 0x0202;
inline constexpr u32 KvrImageHeaderSize = 40;

struct KvrImageInfo {
    u32 Version = 0;
    KvrImageArch Arch = KvrImageArch::None;
    u32 BodySize = 0;
};

// True when `image` is a whole, intact image of this driver (any version).
bool KvrParseImage(const u8* image, size_t size, KvrImageInfo& info);
u32 KvrImageSum(const u8* data, size_t size);
// The architecture of the running system's kernel: Vxd on the 9x family,
// else the native processor's; None when the driver has no image for it.
KvrImageArch KvrNativeArch();
