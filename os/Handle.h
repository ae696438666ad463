#pragma once
// The handle type of the stand-in layer: an opaque pointer-sized value, as the
// handles of the system it replaces. InvalidHandle (all ones) marks "no handle".
#include <cstdint>

namespace os {

using Handle = void*;

inline Handle const InvalidHandle = reinterpret_cast<Handle>(~std::uintptr_t(0));

// True for a handle that may name something: neither null nor InvalidHandle.
inline bool IsValidHandle(Handle h) { return h != nullptr && h != InvalidHandle; }

}  // namespace os
