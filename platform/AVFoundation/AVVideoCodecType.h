#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// Video codecs of the movie and still-image outputs; raw values as the platform's.
enum class AVVideoCodecType { hevc, h264, jpeg, proRes422, proRes4444 };

std::string rawValue(AVVideoCodecType codec);
std::optional<AVVideoCodecType> videoCodecTypeFromRawValue(const std::string& raw);

// Output settings: a dictionary of text values, such as AVVideoCodecKey → a codec's raw value.
using AVOutputSettings = std::map<std::string, std::string>;

inline constexpr const char* AVVideoCodecKey = "AVVideoCodecKey";
inline constexpr const char* AVVideoCodecJPEG = "jpeg";

}  // namespace platform
