#include "common/Registry.h"

#include <cstring>

#include "os/Error.h"

bool ReadRegistryValue(os::RegRoot root, const char* subKey, const char* valueName, void* buffer,
                       os::RegSam extraAccess) {
    if (!buffer) return false;
    // Reading needs read rights only; of the caller's flags only the
    // registry-view choice is kept.
    os::RegKey key;
    if (key.Open(root, subKey, os::KEY_READ | (extraAccess & os::KEY_WOW64_RES)) != os::ERROR_SUCCESS) {
        return false;
    }
    u8 value[RegistryValueSize];
    u32 size = RegistryValueSize;
    const u32 rc = key.QueryValue(valueName, nullptr, value, &size);
    key.Close();
    if (rc != os::ERROR_SUCCESS) return false;
    // The value must leave room for, or end with, a terminating zero.
    if (size == RegistryValueSize && value[size - 1] != 0) return false;
    std::memcpy(buffer, value, size);
    if (size < RegistryValueSize) static_cast<u8*>(buffer)[size] = 0;
    return true;
}
