#pragma once
// Reading one registry value into a caller's buffer of RegistryValueSize
// bytes. The key is opened for reading only (plus the registry-view flags of
// extraAccess; its other rights are not asked for), so a key that refuses
// write access still reads.
#include "base/Types.h"
#include "os/Registry.h"

inline constexpr u32 RegistryValueSize = 260;

// True when the value was read. On success the buffer holds the value's bytes
// followed by a zero byte, so it always reads as terminated text; a value that
// fills all RegistryValueSize bytes must end with a zero itself, else it is
// too long. On failure (missing key or value, refused access, value too long)
// the buffer is left as it was. A null subKey names the root, a null
// valueName the key's default value; a null buffer gives false.
bool ReadRegistryValue(os::RegRoot root, const char* subKey, const char* valueName, void* buffer,
                       os::RegSam extraAccess);
