/*
 * Converts codec types to and from raw strings through one shared table, searched in order.
 */
#include "platform/AVFoundation/AVVideoCodecType.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// The count in the type must equal the entries; a codec added to the enum without an entry makes
// rawValue answer empty and cannot be parsed.
constexpr std::array<std::pair<AVVideoCodecType, const char*>, 5> kRawValues{{
    {AVVideoCodecType::hevc, "hvc1"},
    {AVVideoCodecType::h264, "avc1"},
    {AVVideoCodecType::jpeg, "jpeg"},
    {AVVideoCodecType::proRes422, "apcn"},
    {AVVideoCodecType::proRes4444, "ap4h"},
}};
}  // namespace

std::string rawValue(AVVideoCodecType codec) {
    for (auto& [value, raw] : kRawValues) {
        if (value == codec) return raw;
    }
    return "";
}

std::optional<AVVideoCodecType> videoCodecTypeFromRawValue(const std::string& raw) {
    for (auto& [value, text] : kRawValues) {
        if (raw == text) return value;
    }
    return std::nullopt;
}

}  // namespace platform
