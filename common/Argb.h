#pragma once
// 32-bit 0xAARRGGBB pixels, straight or premultiplied by their alpha (as
// cairo keeps them), and the conversions between the two.
#include "base/Types.h"

namespace argbdetail {

inline u32 Scale(u32 channel, u32 alpha) { return (channel * alpha + 127) / 255; }

inline u32 Unscale(u32 channel, u32 alpha) {
    const u32 v = (channel * 255 + alpha / 2) / alpha;
    return v > 255 ? 255u : v;
}

}  // namespace argbdetail

// Premultiplies a straight ARGB value.
inline u32 Premultiply(u32 argb) {
    using argbdetail::Scale;
    const u32 a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    const u32 r = Scale((argb >> 16) & 0xFF, a), g = Scale((argb >> 8) & 0xFF, a), b = Scale(argb & 0xFF, a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The straight ARGB value of a premultiplied one (exact where opaque;
// within rounding where partly transparent).
inline u32 Unpremultiply(u32 premultiplied) {
    using argbdetail::Unscale;
    const u32 a = premultiplied >> 24;
    if (a == 255) return premultiplied;
    if (a == 0) return 0;
    const u32 r = Unscale((premultiplied >> 16) & 0xFF, a), g = Unscale((premultiplied >> 8) & 0xFF, a);
    return (a << 24) | (r << 16) | (g << 8) | Unscale(premultiplied & 0xFF, a);
}
