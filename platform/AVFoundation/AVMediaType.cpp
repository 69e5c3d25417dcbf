/*
 * Converts media types to and from their four-letter raw strings.
 */
#include "platform/AVFoundation/AVMediaType.h"

namespace platform {

std::string rawValue(AVMediaType mediaType) {
    return mediaType == AVMediaType::video ? "vide" : "soun";
}

std::optional<AVMediaType> mediaTypeFromRawValue(const std::string& raw) {
    // Matching is exact and case-sensitive.
    if (raw == "vide") return AVMediaType::video;
    if (raw == "soun") return AVMediaType::audio;
    return std::nullopt;
}

}  // namespace platform
