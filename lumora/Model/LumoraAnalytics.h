#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lumora/LumoraApi.h"

namespace lumora {

// The analytics record of one capture. A plain value whose field names are its JSON member names;
// times are signed 64-bit milliseconds. `LumoraAnalytics{}` is a new record (version read from the
// framework bundle at that moment); designated initialisers give the memberwise form, e.g.
// `LumoraAnalytics{.version = "1.2", .restart_count = 3}`.
struct LumoraAnalytics {
    // Raw values equal the case names.
    enum class CaptureStatus { SUCCESS, ABORTED, EXECUTING };
    static std::string_view rawValue(CaptureStatus status);
    // The status whose raw value is exactly `raw` (letter case counts).
    static std::optional<CaptureStatus> fromRawValue(std::string_view raw);

    // The encodings `asJSON` can produce the text in.
    enum class Encoding { utf8, ascii };

    struct Decoded;

    std::string version = LumoraApi::shortVersion();
    std::int64_t total_capture_time = 0;  // without the inactive time
    CaptureStatus capture_status = CaptureStatus::EXECUTING;
    std::int64_t restart_count = 0;  // face-lost reports
    bool timeout_capture = false;    // true once the host switched the eye check off
    std::int64_t face_lost_msg_time = 0;
    std::int64_t smile_msg_time = 0;
    std::int64_t stop_smiling_msg_time = 0;
    std::int64_t open_eyes_msg_time = 0;
    std::int64_t fix_position_msg_time = 0;
    std::int64_t too_close_msg_time = 0;
    std::int64_t fix_rotation_msg_time = 0;
    std::int64_t remain_position_msg_time = 0;
    std::int64_t inactive_time = 0;

    // One JSON object on one line with the fourteen members in field order; nothing when the text
    // cannot be represented in `encoding` (a `version` that is not valid UTF-8, or any non-ASCII
    // character when ASCII is asked for). Never throws.
    std::optional<std::string> asJSON(Encoding encoding = Encoding::utf8) const;

    // asJSON() in UTF-8, or "" when that gives nothing.
    std::string description() const;

    // Reads a record from JSON text: an object with all fourteen members, each of its field's type
    // (integers exact, without fraction or exponent, within the signed 64-bit range). Other members
    // are ignored. Never throws.
    static Decoded decode(std::string_view json);

    // Seconds to milliseconds, truncated toward zero. Outside the contract (finite, product within
    // the signed 64-bit range) the result saturates: NaN gives 0, products beyond the range give
    // the nearest 64-bit limit.
    static std::int64_t convertSystemTimestamp(double timestampInSeconds);

    bool operator==(const LumoraAnalytics&) const = default;
};

// The outcome of decoding: the record, or why there is none.
struct LumoraAnalytics::Decoded {
    std::optional<LumoraAnalytics> record;
    std::string error;  // empty when `record` holds a value
    explicit operator bool() const { return record.has_value(); }
};

}  // namespace lumora
