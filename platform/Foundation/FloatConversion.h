#pragma once

#include <cmath>
#include <limits>

namespace platform {

// Converts a 64-bit float to a 32-bit one, saturating finite values beyond the 32-bit range at
// ±FLT_MAX (a plain cast of such a value is undefined behaviour). NaN and infinities pass through.
inline float saturatingFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(value) || std::isinf(value)) return static_cast<float>(value);
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return std::numeric_limits<float>::lowest();
    return static_cast<float>(value);
}

}  // namespace platform
