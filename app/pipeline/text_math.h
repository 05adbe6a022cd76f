#pragma once

// Arithmetic shared by the text layout, the glyph cache and the layer: 32-bit float sizes
// rounded half away from zero and converted with saturation, and exact integer ceilings.

#include <cmath>
#include <cstdint>
#include <limits>

namespace app::text::math {

// A float to a signed 64-bit integer, saturating; NaN gives 0.
inline std::int64_t sat_i64(float v) {
    if (std::isnan(v)) return 0;
    constexpr float kTop = 9.2233720368547758e18f;  // 2^63
    if (v >= kTop) return std::numeric_limits<std::int64_t>::max();
    if (v <= -kTop) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// A float to an unsigned 64-bit integer, saturating; NaN and negative values give 0.
inline std::uint64_t sat_u64(float v) {
    if (std::isnan(v) || v <= 0) return 0;
    constexpr float kTop = 1.8446744073709552e19f;  // 2^64
    if (v >= kTop) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Round half away from zero, then saturate.
inline std::int64_t round_i64(float v) {
    return sat_i64(std::round(v));
}
inline std::int64_t floor_i64(float v) {
    return sat_i64(std::floor(v));
}

inline float to_float(std::int64_t v) {
    return static_cast<float>(v);
}
inline float to_float(std::uint64_t v) {
    return static_cast<float>(v);
}

// ceil(a / b) for b > 0, exact, negative a included.
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Saturating signed addition.
inline std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return out;
}

}  // namespace app::text::math
