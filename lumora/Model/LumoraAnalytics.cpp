/*
 * Turns an analytics record into one-line JSON and back, and converts seconds to milliseconds. One
 * list of member names, forEachField, drives both directions: asJSON hands it an Encoder that
 * writes into an insertion-ordered object, and decode hands it a Decoder that fills a fresh record
 * and throws on the first bad member. That throw becomes the error message. Every failure ends in
 * an absent result rather than an exception.
 */
#include "lumora/Model/LumoraAnalytics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace lumora {
namespace {

using Status = LumoraAnalytics::CaptureStatus;

// Indexed by the enum's integer value, so this order must stay SUCCESS, ABORTED, EXECUTING as in
// CaptureStatus; reordering either one changes every encoded status.
constexpr std::string_view kStatusNames[] = {"SUCCESS", "ABORTED", "EXECUTING"};

// Calls `visit(name, field)` for every field in field order: the one list of member names that
// encoding and decoding share.
template <class Record, class Visitor>
void forEachField(Record& record, Visitor&& visit) {
    // Record is const when encoding and mutable when decoding, so these calls serve both; a field
    // added here is at once written and required on read.
    visit("version", record.version);
    visit("total_capture_time", record.total_capture_time);
    visit("capture_status", record.capture_status);
    visit("restart_count", record.restart_count);
    visit("timeout_capture", record.timeout_capture);
    visit("face_lost_msg_time", record.face_lost_msg_time);
    visit("smile_msg_time", record.smile_msg_time);
    visit("stop_smiling_msg_time", record.stop_smiling_msg_time);
    visit("open_eyes_msg_time", record.open_eyes_msg_time);
    visit("fix_position_msg_time", record.fix_position_msg_time);
    visit("too_close_msg_time", record.too_close_msg_time);
    visit("fix_rotation_msg_time", record.fix_rotation_msg_time);
    visit("remain_position_msg_time", record.remain_position_msg_time);
    visit("inactive_time", record.inactive_time);
}

// Writes into an ordered_json so members keep the visit order above; plain json would sort them by
// name.
struct Encoder {
    nlohmann::ordered_json& object;
    void operator()(const char* name, const std::string& value) { object[name] = value; }
    void operator()(const char* name, std::int64_t value) { object[name] = value; }
    void operator()(const char* name, bool value) { object[name] = value; }
    void operator()(const char* name, Status value) {
        object[name] = std::string(LumoraAnalytics::rawValue(value));
    }
};

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads each member into its field, throwing DecodeError on the first that is missing or of
// another type.
struct Decoder {
    const nlohmann::json& object;

    const nlohmann::json& member(const char* name) const {
        auto found = object.find(name);
        if (found == object.end()) throw DecodeError(std::string("missing member '") + name + "'");
        return *found;
    }
    [[noreturn]] static void wrongType(const char* name, const char* expected) {
        throw DecodeError(std::string("member '") + name + "' must be " + expected);
    }

    void operator()(const char* name, std::string& field) const {
        const auto& value = member(name);
        if (!value.is_string()) wrongType(name, "a string");
        field = value.get<std::string>();
    }
    void operator()(const char* name, std::int64_t& field) const {
        const auto& value = member(name);
        // 1.0 and 1e3 parse as floats, and integers beyond the unsigned 64-bit range too.
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Non-negative integers parse as unsigned. 9223372036854775807 passes, but
        // 9223372036854775808 is refused rather than wrapping to a negative value in
        // get<std::int64_t>.
        bool fits = value.is_number_integer() &&
                    !(value.is_number_unsigned() && value.get<std::uint64_t>() > kMax);
        if (!fits)
            wrongType(name, "an integer without fraction or exponent in the signed 64-bit range");
        field = value.get<std::int64_t>();
    }
    void operator()(const char* name, bool& field) const {
        const auto& value = member(name);
        if (!value.is_boolean()) wrongType(name, "true or false");
        field = value.get<bool>();
    }
    void operator()(const char* name, Status& field) const {
        const auto& value = member(name);
        if (!value.is_string()) wrongType(name, "a string");
        // Case-sensitive: "success" is refused.
        auto status = LumoraAnalytics::fromRawValue(value.get_ref<const std::string&>());
        if (!status) wrongType(name, "one of \"SUCCESS\", \"ABORTED\", \"EXECUTING\"");
        field = *status;
    }
};

// Tests the top bit, so the result is the same whether char is signed or unsigned; every byte of a
// multi-byte UTF-8 sequence fails it.
bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

std::string_view LumoraAnalytics::rawValue(CaptureStatus status) {
    return kStatusNames[static_cast<int>(status)];
}

std::optional<LumoraAnalytics::CaptureStatus> LumoraAnalytics::fromRawValue(std::string_view raw) {
    for (Status status : {Status::SUCCESS, Status::ABORTED, Status::EXECUTING}) {
        if (rawValue(status) == raw) return status;
    }
    return std::nullopt;
}

std::optional<std::string> LumoraAnalytics::asJSON(Encoding encoding) const {
    try {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        forEachField(*this, Encoder{object});
        // Strict: a version that is not valid UTF-8 throws rather than being written as is.
        std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        // With ensure_ascii off, non-ASCII text is written as raw UTF-8, not as escapes, so an
        // ASCII request is met by refusing such text rather than escaping it.
        if (encoding == Encoding::ascii && !isASCII(text)) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string LumoraAnalytics::description() const {
    return asJSON().value_or("");
}

LumoraAnalytics::Decoded LumoraAnalytics::decode(std::string_view json) {
    try {
        auto parsed = nlohmann::json::parse(json.begin(), json.end());
        if (!parsed.is_object())
            return {std::nullopt, "the analytics record must be a JSON object"};
        // Every field is assigned below, so the version is not looked up here.
        LumoraAnalytics record{.version = {}};
        forEachField(record, Decoder{parsed});
        return {std::move(record), ""};
    } catch (const nlohmann::json::parse_error& error) {
        return {std::nullopt, std::string("not valid JSON: ") + error.what()};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

std::int64_t LumoraAnalytics::convertSystemTimestamp(double timestampInSeconds) {
    constexpr double kTwoTo63 = 9223372036854775808.0;  // the first value beyond the range
    // Example: 1.5 s gives 1500; -0.0009 s gives -0.9, which the cast truncates to 0; infinity
    // gives the int64 maximum.
    double milliseconds = timestampInSeconds * 1000.0;
    // The checks precede the cast because converting NaN or an out-of-range double to an integer
    // is undefined; -2^63 itself fits, hence the strict less-than below.
    if (std::isnan(milliseconds)) return 0;
    if (milliseconds >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (milliseconds < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(milliseconds);
}

}  // namespace lumora
