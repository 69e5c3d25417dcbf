#pragma once

namespace platform {

// How lines of text sit in their box; natural is left here (left-to-right languages).
enum class NSTextAlignment { left, center, right, natural };

}  // namespace platform
