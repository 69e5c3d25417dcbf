/*
 * Checks a finished run against a scenario's expect object. check converts the analytics record
 * and the events to plain JSON once, then hands each expect member to a checker that appends one
 * fault line per mismatch. Every checker relies on matches, which compares a pattern with a value
 * recursively: ranges by their bounds, objects by the members the pattern names, arrays element by
 * element, numbers within a small tolerance, and anything else by equality. Malformed members are
 * reported as faults that start with "expect".
 */
#include "host/ExpectChecker.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace host {
namespace {

using nlohmann::json;

// A range is a non-empty object whose only members are a numeric "min" or "max". So {"min": 1,
// "unit": "s"} is matched as an object pattern, and {} is no range: as an object pattern it
// matches any object.
bool isRange(const json& pattern) {
    if (!pattern.is_object() || pattern.empty()) return false;
    return std::all_of(pattern.items().begin(), pattern.items().end(), [](const auto& member) {
        return (member.key() == "min" || member.key() == "max") && member.value().is_number();
    });
}

// The tolerance is relative to a when |a| > 1 and absolute 1e-9 otherwise. For example, 1000 and
// 1000.0000005 match (the difference 5e-7 is within 1e-6), but 0.5 and 0.5000001 do not (1e-7
// exceeds 1e-9).
bool sameNumber(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// A pattern of the "events" and "absent" lists as an object pattern, or nothing when malformed.
std::optional<json> eventPattern(const json& pattern) {
    // A bare name such as "end" becomes {"event": "end"}, which is checked against the "event"
    // member that toJSON writes.
    if (pattern.is_string()) return json{{"event", pattern}};
    if (pattern.is_object()) return pattern;
    return std::nullopt;
}

std::string compact(const json& value) {
    return value.dump();
}

// The dump and parse round trip turns the ordered_json events into plain json, which is the type
// matches compares.
std::vector<json> plainEvents(const RunResult& result) {
    std::vector<json> events;
    for (const auto& event : result.events) events.push_back(json::parse(event.toJSON().dump()));
    return events;
}

// Patterns are matched greedily in order. Each search starts just after the event the previous
// pattern matched, so one event never satisfies two patterns: ["a", "a"] needs two "a" events.
void checkEvents(const json& patterns, const std::vector<json>& events,
                 std::vector<std::string>& faults) {
    if (!patterns.is_array()) return faults.push_back("expect.events: expected an array");
    std::size_t next = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        auto pattern = eventPattern(patterns[i]);
        std::string place = "events[" + std::to_string(i) + "]";
        if (!pattern) {
            faults.push_back("expect." + place + ": expected an event name or an object");
            return;
        }
        auto found =
            std::find_if(events.begin() + std::ptrdiff_t(next), events.end(),
                         [&](const json& e) { return ExpectChecker::matches(*pattern, e); });
        if (found == events.end()) {
            // The last matched event is named so the reader can see where the failed search
            // started.
            faults.push_back(place + ": no event matches " + compact(*pattern) +
                             (next ? " after " + compact(events[next - 1]) : ""));
            return;  // later patterns would only repeat the fault
        }
        next = std::size_t(found - events.begin()) + 1;
    }
}

// Unlike checkEvents, a malformed pattern here skips only itself. Each pattern reports at most its
// first matching event.
void checkAbsent(const json& patterns, const std::vector<json>& events,
                 std::vector<std::string>& faults) {
    if (!patterns.is_array()) return faults.push_back("expect.absent: expected an array");
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        auto pattern = eventPattern(patterns[i]);
        std::string place = "absent[" + std::to_string(i) + "]";
        if (!pattern) {
            faults.push_back("expect." + place + ": expected an event name or an object");
            continue;
        }
        for (const auto& event : events) {
            if (ExpectChecker::matches(*pattern, event)) {
                faults.push_back(place + ": " + compact(event) + " happened");
                break;
            }
        }
    }
}

void checkAnalytics(const json& patterns, const json& analytics, std::vector<std::string>& faults) {
    if (!patterns.is_object()) return faults.push_back("expect.analytics: expected an object");
    for (const auto& [name, pattern] : patterns.items()) {
        // A member the record lacks is reported as an error in expect rather than as a mismatch.
        if (!analytics.contains(name)) {
            faults.push_back("expect.analytics." + name + ": no such member of the record");
        } else if (!ExpectChecker::matches(pattern, analytics[name])) {
            faults.push_back("analytics." + name + ": expected " + compact(pattern) + ", got " +
                             compact(analytics[name]));
        }
    }
}

}  // namespace

// The range test comes first, so {"min": …} is never treated as an object pattern. Object patterns
// are partial: members of the value that the pattern does not name are ignored. Arrays must have
// the same length.
bool ExpectChecker::matches(const json& pattern, const json& value) {
    if (isRange(pattern)) {
        if (!value.is_number()) return false;
        double number = value.get<double>();
        return (!pattern.contains("min") || number >= pattern["min"].get<double>()) &&
               (!pattern.contains("max") || number <= pattern["max"].get<double>());
    }
    if (pattern.is_object()) {
        if (!value.is_object()) return false;
        return std::all_of(pattern.items().begin(), pattern.items().end(), [&](const auto& m) {
            return value.contains(m.key()) && matches(m.value(), value[m.key()]);
        });
    }
    if (pattern.is_array()) {
        if (!value.is_array() || value.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (!matches(pattern[i], value[i])) return false;
        }
        return true;
    }
    if (pattern.is_number()) {
        return value.is_number() && sameNumber(pattern.get<double>(), value.get<double>());
    }
    // Strings, booleans and null compare by equality, so a numeric value never matches a string
    // pattern.
    return pattern == value;
}

std::vector<std::string> ExpectChecker::check(const json& expect, const RunResult& result) {
    std::vector<std::string> faults;
    if (!expect.is_object()) return {"expect: expected an object"};
    // A run without an analytics record is checked against an empty object. Every analytics member
    // then reports "no such member", and capture_status is compared with null.
    const json analytics = json::parse(result.analytics.asJSON().value_or("{}"));
    const auto events = plainEvents(result);
    // Members are checked in the order expect lists them, so the faults come out in that order.
    // Unknown members are reported rather than ignored.
    for (const auto& [name, value] : expect.items()) {
        if (name == "exit") {
            if (!value.is_number_integer()) {
                faults.push_back("expect.exit: expected an integer");
            } else if (value.get<int>() != int(result.exitStatus)) {
                faults.push_back("exit: expected " + compact(value) + ", got " +
                                 std::to_string(int(result.exitStatus)) + " (" + result.reason +
                                 ")");
            }
        } else if (name == "capture_status") {
            // value() gives null when the status is missing, so a null pattern matches a record
            // that has no status.
            if (!matches(value, analytics.value("capture_status", json()))) {
                faults.push_back("capture_status: expected " + compact(value) + ", got " +
                                 compact(analytics.value("capture_status", json())));
            }
        } else if (name == "analytics") {
            checkAnalytics(value, analytics, faults);
        } else if (name == "events") {
            checkEvents(value, events, faults);
        } else if (name == "absent") {
            checkAbsent(value, events, faults);
        } else {
            faults.push_back("expect." + name + ": unknown member");
        }
    }
    return faults;
}

}  // namespace host
