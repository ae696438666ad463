/*
 * Keeps one process-wide processor probe behind a mutex. The probe fills its vendor, brand and
 * signature at construction the same way TCpuBase does. It also tests the chipset's device ID to
 * choose the platform.
 */
#include "platform/Mbplatform.h"

#include <memory>
#include <mutex>

#include "driver/Readwrite.h"

namespace {
std::mutex gLock;
std::unique_ptr<TMBPlatform> gInstance;
}  // namespace

TMBPlatform* TMBPlatform::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance.reset(new TMBPlatform());
    return gInstance.get();
}

void TMBPlatform::ResetForTesting() {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance.reset();
}

TMBPlatform::TMBPlatform() : ReadWrite(TReadWrite::Instance()) {
    VendorString = cpuinfo::ReadVendorString(ReadWrite);
    Vendor = GetVendor();
    BrandString = cpuinfo::ReadBrandString();
    Signature = cpuinfo::ReadSignature(ReadWrite);
}

CpuVendor TMBPlatform::GetVendor() {
    if (CachedVendor == CpuVendorUnknown) CachedVendor = cpuinfo::VendorFromString(cpuinfo::ReadVendorString(ReadWrite));
    return CachedVendor;
}

bool TMBPlatform::IsV1Platform() {
    if (!IsIntel()) return true;
    u32 id = ReadWrite->ReadPciExpressDword(0, 31, 0, 0);
    // Unsigned wraparound lets one compare cover 0x2AC00000-0x2ACFFFFF. For example, 0x2AC51234
    // gives 0x51234, which is under the limit, so the result is false. Any value below the base
    // wraps to a huge number.
    return !(id - 0x2AC00000u < 0x100000u);
}
