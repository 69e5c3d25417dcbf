/*
 * Tests LumoraAnalytics, the capture record: its defaults, its JSON text in UTF-8 and ASCII,
 * decoding that text back or failing with a reason, and the conversion of seconds to milliseconds.
 * A new record reads its version from the framework bundle's Info.json when it is constructed. The
 * test that covers this points the bundle at a temporary folder through
 * setFrameworkBundleOverride. It sets the override back to nullptr before it ends, so later tests
 * read the built bundle again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "lumora/Model/LumoraAnalytics.h"
#include "lumora/Utilities/FrameworkBundle.h"

using namespace lumora;
using Status = LumoraAnalytics::CaptureStatus;
using Encoding = LumoraAnalytics::Encoding;
namespace fs = std::filesystem;

namespace {

// The ends of the 64-bit range go into filledRecord, so the round trip must carry every digit, and
// they are the saturation limits of convertSystemTimestamp.
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// The exact text a new record must produce: no spaces, with members in field order. The test
// compares it byte for byte, so any change to member order or number formatting breaks it.
const std::string kNewRecordText =
    R"({"version":"0.0.0","total_capture_time":0,"capture_status":"EXECUTING",)"
    R"("restart_count":0,"timeout_capture":false,"face_lost_msg_time":0,"smile_msg_time":0,)"
    R"("stop_smiling_msg_time":0,"open_eyes_msg_time":0,"fix_position_msg_time":0,)"
    R"("too_close_msg_time":0,"fix_rotation_msg_time":0,"remain_position_msg_time":0,)"
    R"("inactive_time":0})";

// Every field set to a distinct value, the extremes of the 64-bit range included.
LumoraAnalytics filledRecord() {
    // Designated initialisers must follow the declaration order of the fields, so this list also
    // fixes that order. Each field gets a distinct value, so two fields swapped in encoding or
    // decoding change the round-tripped record.
    return {.version = "2.3.1",
            .total_capture_time = kMax,
            .capture_status = Status::SUCCESS,
            .restart_count = 3,
            .timeout_capture = true,
            .face_lost_msg_time = kMin,
            .smile_msg_time = 5,
            .stop_smiling_msg_time = 6,
            .open_eyes_msg_time = 7,
            .fix_position_msg_time = 8,
            .too_close_msg_time = 9,
            .fix_rotation_msg_time = 10,
            .remain_position_msg_time = 11,
            .inactive_time = 12};
}

// Replaces only the first match. When `from` is missing it records a non-fatal failure naming it
// and returns the text unchanged, so a failure case that misses its target cannot silently test
// valid text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(LumoraAnalytics, NewRecordTakesTheBundleVersionAndWritesItsMembersInFieldOrder) {
    // The process id in the name keeps test processes that run at the same time out of one
    // another's folder.
    auto folder = fs::temp_directory_path() / ("lumora-analytics-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    setFrameworkBundleOverride(std::make_shared<platform::Bundle>(folder));

    // The folder has no Info.json yet, so the version falls back to "0.0.0".
    LumoraAnalytics record;  // no info dictionary
    EXPECT_EQ(record.version, "0.0.0");
    EXPECT_EQ(record.capture_status, Status::EXECUTING);
    EXPECT_EQ(record.asJSON(), kNewRecordText);
    EXPECT_EQ(record.asJSON(Encoding::ascii), kNewRecordText);
    EXPECT_EQ(record.description(), kNewRecordText);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line constructs a record.
    std::ofstream(folder / "Info.json") << R"({"CFBundleShortVersionString": "4.5.6"})";
    EXPECT_EQ(LumoraAnalytics{}.version, "4.5.6");  // read when the record is made
    EXPECT_EQ(record.version, "0.0.0");

    // The override is cleared before the folder goes, so no later read reaches a deleted path.
    setFrameworkBundleOverride(nullptr);
    fs::remove_all(folder);
}

TEST(LumoraAnalytics, TextRoundTripsEveryFieldExactly) {
    auto record = filledRecord();
    auto text = record.asJSON();
    ASSERT_TRUE(text);
    // 2^63−1 has no exact double, so these exact digits show the value never passes through a
    // double.
    EXPECT_NE(text->find(R"("total_capture_time":9223372036854775807,)"), std::string::npos);
    EXPECT_NE(text->find(R"("face_lost_msg_time":-9223372036854775808,)"), std::string::npos);
    EXPECT_NE(text->find(R"("capture_status":"SUCCESS","restart_count":3,"timeout_capture":true)"),
              std::string::npos);
    // ASSERT stops the test here when decoding fails, so the dereference below never reads an
    // empty record.
    auto decoded = LumoraAnalytics::decode(*text);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.record, record);

    for (Status status : {Status::SUCCESS, Status::ABORTED, Status::EXECUTING}) {
        record.capture_status = status;
        EXPECT_EQ(LumoraAnalytics::decode(record.description()).record, record);
        EXPECT_EQ(LumoraAnalytics::fromRawValue(LumoraAnalytics::rawValue(status)), status);
    }

    // Members in another order, with extra ones, read the same.
    auto reordered = R"({"extra":[1,{"a":null}],"inactive_time":12,)" + text->substr(1);
    // substr(1) drops the opening brace, so the extra members come first and inactive_time appears
    // twice with the same value 12. Decoding must accept both unknown members and another member
    // order.
    EXPECT_EQ(LumoraAnalytics::decode(reordered).record->inactive_time, 12);
}

// A version the chosen encoding cannot hold makes asJSON return nothing rather than altered text.
// "β" fits UTF-8 but not ASCII, and byte 0xff is in neither.
TEST(LumoraAnalytics, TextInAnEncodingThatCannotHoldTheVersionIsNothing) {
    struct Case {
        std::string version;
        bool utf8;
        bool ascii;
    } cases[] = {
        {"1.0/beta \"q\" \\", true, true},
        {"1.0-\xce\xb2", true, false},  // β
        {"1.0-\xff", false, false},     // not UTF-8
        {std::string("1\0", 2), true, true},
    };
    for (const auto& c : cases) {
        LumoraAnalytics record{.version = c.version};
        EXPECT_EQ(record.asJSON().has_value(), c.utf8) << c.version;
        EXPECT_EQ(record.asJSON(Encoding::ascii).has_value(), c.ascii) << c.version;
        // description is the UTF-8 text, or the empty string when there is none.
        EXPECT_EQ(record.description(), record.asJSON().value_or(""));
        // The case with an embedded NUL is built with an explicit length, so both bytes stay in
        // the string. JSON must escape that control character, and the decoded record must still
        // compare equal.
        if (c.utf8) {
            EXPECT_EQ(LumoraAnalytics::decode(record.description()).record, record);
        }
    }
}

TEST(LumoraAnalytics, DecodingFailsWithAReasonAndNoRecord) {
    const std::string valid = filledRecord().description();
    // Only inactive_time holds 12 in filledRecord, so renaming that pair to an unknown member
    // leaves exactly one member missing.
    auto without = [&](const std::string& member) {
        return replaced(valid, "\"" + member + "\":12", "\"other\":12");
    };
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {without("inactive_time"), "missing member 'inactive_time'"},
        {replaced(valid, "\"SUCCESS\"", "\"success\""), "'capture_status'"},
        {replaced(valid, "\"SUCCESS\"", "\"\""), "'capture_status'"},
        {replaced(valid, "\"SUCCESS\"", "0"), "'capture_status'"},
        {replaced(valid, "\"restart_count\":3", "\"restart_count\":3.0"), "'restart_count'"},
        {replaced(valid, "\"restart_count\":3", "\"restart_count\":1e3"), "'restart_count'"},
        {replaced(valid, "\"restart_count\":3", "\"restart_count\":\"3\""), "'restart_count'"},
        {replaced(valid, "9223372036854775807", "9223372036854775808"), "'total_capture_time'"},
        {replaced(valid, "-9223372036854775808", "-9223372036854775809"), "'face_lost_msg_time'"},
        {replaced(valid, "9223372036854775807", "18446744073709551616"), "'total_capture_time'"},
        {replaced(valid, "true", "\"true\""), "'timeout_capture'"},
        {replaced(valid, "true", "1"), "'timeout_capture'"},
        {replaced(valid, "\"2.3.1\"", "2.31"), "'version'"},
        {replaced(valid, "\"2.3.1\"", "null"), "'version'"},
        {"[" + valid + "]", "JSON object"},
        {"null", "JSON object"},
        {"", "not valid JSON"},
        {valid.substr(0, valid.size() - 1), "not valid JSON"},
        {valid + "x", "not valid JSON"},
        {replaced(valid, "2.3.1", "\xff"), "not valid JSON"},
    };
    // Among the cases, "3.0" and "1e3" are refused though their values are whole. 2^63 and −2^63−1
    // sit one step outside the 64-bit range, and 2^64 lies past the unsigned range as well.
    for (const auto& c : cases) {
        auto decoded = LumoraAnalytics::decode(c.text);
        EXPECT_FALSE(decoded.record) << c.text;
        EXPECT_NE(decoded.error.find(c.reason), std::string::npos)
            << c.text << "\n  gave: " << decoded.error;
    }
}

// Seconds are multiplied by 1000 and truncated toward zero. For example 1.2345 gives 1234.5, which
// becomes 1234, and −0.0015 gives −1.5, which becomes −1, where rounding down would give −2.
// Results past the range clamp, as 9.3e15 s is 9.3e18 ms, above 2^63−1 (about 9.22e18), so it
// gives kMax. NaN gives 0.
TEST(LumoraAnalytics, ConvertsSecondsToMillisecondsTowardZeroAndSaturatesOutsideTheRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::int64_t expected;
    } cases[] = {
        {1.2345, 1234},
        {0.0009, 0},
        {-0.0015, -1},
        {86400, 86400000},
        {1.7e9, 1700000000000},
        {-9223372036854775.808, kMin},  // exactly −2^63 ms
        {9.3e15, kMax},
        {-9.3e15, kMin},
        {inf, kMax},
        {-inf, kMin},
        {NAN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumoraAnalytics::convertSystemTimestamp(c.seconds), c.expected) << c.seconds;
    }
}
