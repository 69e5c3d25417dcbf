#pragma once

#include <optional>
#include <string>

namespace platform {

// The kind of media a capture device, input or connection carries.
enum class AVMediaType { video, audio };

// Raw values as the platform's ("vide", "soun").
std::string rawValue(AVMediaType mediaType);
std::optional<AVMediaType> mediaTypeFromRawValue(const std::string& raw);

}  // namespace platform
