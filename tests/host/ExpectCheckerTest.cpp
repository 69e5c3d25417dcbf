/*
 * Tests ExpectChecker::check by comparing one fixed run result with a table of expectation texts.
 * Each case pairs a JSON expectation with the start of the first fault it should produce, or with
 * an empty fault when the run meets it. The cases cover exit status, capture status, analytics
 * values and ranges, events that must appear in order, events that must be absent, and malformed
 * expectations, which are reported instead of compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/ExpectChecker.h"

using namespace host;

namespace {

// A run that ended with success after a lost face.
RunResult run() {
    // Builds the single run that every case is checked against; the cases' expected faults quote
    // these values.
    RunResult result;
    result.exitStatus = ExitStatus::success;
    result.reason = "finished";
    // restart_count 1 lies inside the {"min": 1, "max": 2} range and outside {"max": 0}, giving
    // one passing case and one failing case.
    result.analytics.capture_status = lumora::LumoraAnalytics::CaptureStatus::SUCCESS;
    result.analytics.restart_count = 1;
    // faceLost at 4.5 falls inside a "t" range of 4 to 5. For {"t": {"min": 9}}, finished is the
    // first event at 9.0 because it comes before end, so the absent fault names finished.
    result.events = {{0.35, "presented"},
                     {4.5, "faceLost"},
                     {4.5, "testStarted", {{"index", 0}}},
                     {9.0, "finished", {{"crop", {480, 640}}}},
                     {9.0, "end", {{"reason", "finished"}, {"exit", 0}}}};
    return result;
}

}  // namespace

TEST(ExpectChecker, ComparesARunWithItsExpectation) {
    struct Case {
        const char* expect;
        // The expected fault is only a prefix, so case texts can stop before the end of the
        // message.
        std::string fault;  // the start of the first fault; empty: the run meets the expectation
    } cases[] = {
        {R"({"exit": 0, "capture_status": "SUCCESS"})", ""},
        {R"({"exit": 3})", "exit: expected 3, got 0 (finished)"},
        {R"({"capture_status": "ABORTED"})",
         R"(capture_status: expected "ABORTED", got "SUCCESS")"},
        {R"({"analytics": {"restart_count": {"min": 1, "max": 2}, "timeout_capture": false}})", ""},
        {R"({"analytics": {"restart_count": {"max": 0}}})",
         R"(analytics.restart_count: expected {"max":0}, got 1)"},
        {R"({"analytics": {"restarts": 1}})", "expect.analytics.restarts: no such member"},
        {R"({"events": ["presented", {"event": "testStarted", "index": 0}, "end"]})", ""},
        {R"({"events": [{"event": "faceLost", "t": {"min": 4, "max": 5}},
                        {"event": "finished", "crop": [480, 640]}]})",
         ""},
        {R"({"events": ["faceLost", "presented"]})",
         R"(events[1]: no event matches {"event":"presented"} after)"},
        {R"({"events": [{"event": "testStarted", "index": 1}]})", "events[0]: no event matches"},
        {R"({"events": [{"event": "finished", "crop": [480]}]})", "events[0]: no event matches"},
        {R"({"absent": ["aborted", {"event": "testStarted", "index": 2}]})", ""},
        {R"({"absent": ["faceLost"]})", R"(absent[0]: {"event":"faceLost","t":4.5} happened)"},
        // A pattern that names no event is compared with every event, the first match named.
        {R"({"absent": ["aborted", {"index": 0}]})",
         R"(absent[1]: {"event":"testStarted","index":0,"t":4.5} happened)"},
        {R"({"absent": [{"event": "end", "exit": 3}, {"t": {"min": 9}}]})",
         R"(absent[1]: {"crop":[480,640],"event":"finished","t":9.0} happened)"},
        {R"({"events": 3})", "expect.events: expected an array"},
        {R"({"events": [3]})", "expect.events[0]: expected an event name or an object"},
        // A malformed expectation is rejected, never compared: 4294967296 is not 0 cut to int.
        {R"({"exit": "0"})", "expect.exit: expected an exit status, an integer from 0 to 255"},
        {R"({"exit": 4294967296})", "expect.exit: expected an exit status"},
        {R"({"exit": 256})", "expect.exit: expected an exit status"},
        {R"({"exit": -1})", "expect.exit: expected an exit status"},
        {R"({"capture_status": 0})", "expect.capture_status: expected a string"},
        {R"({"analytics": [], "exit": 3})", "expect.analytics: expected an object"},
        {R"({"absent": "faceLost"})", "expect.absent: expected an array"},
        {R"({"colour": 1})", "expect.colour: unknown member"},
        {"[]", "expect: expected an object"},
    };
    for (const auto& c : cases) {
        // A fresh run() is built for each case, so no case depends on another.
        auto faults = ExpectChecker::check(nlohmann::json::parse(c.expect), run());
        if (c.fault.empty()) {
            // The streamed message is evaluated only when the check fails, which means faults is
            // non-empty and front() is valid.
            EXPECT_TRUE(faults.empty()) << c.expect << "\n" << faults.front();
        } else {
            // ASSERT ends the test here, so front() is never read from an empty list.
            ASSERT_FALSE(faults.empty()) << c.expect;
            // If the fault is shorter than the prefix, substr returns the whole fault and the
            // comparison fails. For example, {"exit": 3} must begin "exit: expected 3, got 0
            // (finished)", with the reason taken from result.reason.
            EXPECT_EQ(faults.front().substr(0, c.fault.size()), c.fault) << faults.front();
        }
    }
}
