/*
 * Checks a run against a scenario's expectations. validate reports malformed members of the expect
 * object; check runs validate first, then compares each member with the exit status, the analytics
 * record or the event list. Every comparison goes through matches. There, an object whose members
 * are only numeric min or max is a range, any other object matches by its own members alone,
 * arrays match item by item, and numbers match within a relative 1e-9.
 */
#include "host/run/ExpectChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace host {
namespace {

using nlohmann::json;

bool isRange(const json& pattern) {
    // An empty object is not a range, so {} falls to the member rule and matches any object.
    if (!pattern.is_object() || pattern.empty()) return false;
    return std::all_of(pattern.items().begin(), pattern.items().end(), [](const auto& member) {
        return (member.key() == "min" || member.key() == "max") && member.value().is_number();
    });
}

bool sameNumber(double a, double b) {
    // The tolerance is 1e-9 absolute for |a| up to 1 and relative above that: 1000000 and
    // 1000000.0005 match, since 0.0005 is within 1e-3.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// A pattern of the "events" and "absent" lists as an object pattern, or nothing when malformed.
std::optional<json> eventPattern(const json& pattern) {
    // A bare string stands for the event name: "faceLost" becomes {"event":"faceLost"}.
    if (pattern.is_string()) return json{{"event", pattern}};
    if (pattern.is_object()) return pattern;
    return std::nullopt;
}

std::string compact(const json& value) {
    return value.dump();
}

std::vector<json> plainEvents(const RunResult& result) {
    std::vector<json> events;
    // Dumped and parsed again to turn the ordered JSON into the plain json type the patterns use.
    for (const auto& event : result.events) events.push_back(json::parse(event.toJSON().dump()));
    return events;
}

// Faults of a list of event patterns ("events" or "absent").
void validatePatterns(const std::string& name, const json& patterns,
                      std::vector<std::string>& faults) {
    // Returning the void push_back ends the check with one fault for a non-array; no items are
    // checked then.
    if (!patterns.is_array()) return faults.push_back("expect." + name + ": expected an array");
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!eventPattern(patterns[i])) {
            faults.push_back("expect." + name + "[" + std::to_string(i) +
                             "]: expected an event name or an object");
        }
    }
}

bool isExitStatus(const json& value) {
    // Unsigned values are read as unsigned, so a large one cannot turn negative when read as
    // signed.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
           value.get<std::int64_t>() <= 255;
}

void checkEvents(const json& patterns, const std::vector<json>& events,
                 std::vector<std::string>& faults) {
    // Patterns match in order: each search starts after the event the previous pattern matched, so
    // other events may come between. Example: patterns [a, c] pass against events a, b, c, while
    // [c, a] fail at events[1].
    std::size_t next = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        auto pattern = *eventPattern(patterns[i]);
        auto found =
            std::find_if(events.begin() + std::ptrdiff_t(next), events.end(),
                         [&](const json& e) { return ExpectChecker::matches(pattern, e); });
        if (found == events.end()) {
            faults.push_back("events[" + std::to_string(i) + "]: no event matches " +
                             compact(pattern) +
                             (next ? " after " + compact(events[next - 1]) : ""));
            return;  // later patterns would only repeat the fault
        }
        // next is one past the match, so two patterns never match the same event.
        next = std::size_t(found - events.begin()) + 1;
    }
}

// The events a pattern may match: an event matches a pattern only when it has each of the
// pattern's text members (its event name among them) with the same text, so a pattern is
// compared only with the events that share its rarest text member, not with every event.
class EventIndex {
  public:
    explicit EventIndex(const std::vector<json>& events) {
        for (const auto& event : events) {
            all_.push_back(&event);
            for (const auto& [name, value] : event.items()) {
                if (value.is_string()) byText_[key(name, value)].push_back(&event);
            }
        }
    }

    const std::vector<const json*>& candidates(const json& pattern) const {
        // A pattern with no text members is checked against all events; a text member that no
        // event has leaves no candidates at all.
        const std::vector<const json*>* fewest = &all_;
        for (const auto& [name, value] : pattern.items()) {
            if (!value.is_string()) continue;
            const auto found = byText_.find(key(name, value));
            if (found == byText_.end()) return none_;
            // A matching event must appear in the list of each of the pattern's text members, so
            // the shortest of those lists still holds every possible match.
            if (found->second.size() < fewest->size()) fewest = &found->second;
        }
        return *fewest;
    }

  private:
    static std::string key(const std::string& name, const json& text) {
        // The NUL separator keeps name and text apart: "ab" with "c" and "a" with "bc" give
        // different keys.
        return name + '\0' + text.get<std::string>();
    }

    std::vector<const json*> all_, none_;
    std::unordered_map<std::string, std::vector<const json*>> byText_;
};

void checkAbsent(const json& patterns, const std::vector<json>& events,
                 std::vector<std::string>& faults) {
    const EventIndex index(events);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        auto pattern = *eventPattern(patterns[i]);
        // Only candidates are tested; the first match is reported and ends this pattern's search,
        // so each absent pattern gives at most one fault.
        for (const json* event : index.candidates(pattern)) {
            if (ExpectChecker::matches(pattern, *event)) {
                faults.push_back("absent[" + std::to_string(i) + "]: " + compact(*event) +
                                 " happened");
                break;
            }
        }
    }
}

void checkAnalytics(const json& patterns, const json& analytics, std::vector<std::string>& faults) {
    for (const auto& [name, pattern] : patterns.items()) {
        // A missing member is a fault of its own, not a failed match, so a misspelt name is told
        // apart from a wrong value.
        if (!analytics.contains(name)) {
            faults.push_back("expect.analytics." + name + ": no such member of the record");
        } else if (!ExpectChecker::matches(pattern, analytics[name])) {
            faults.push_back("analytics." + name + ": expected " + compact(pattern) + ", got " +
                             compact(analytics[name]));
        }
    }
}

}  // namespace

bool ExpectChecker::matches(const json& pattern, const json& value) {
    if (isRange(pattern)) {
        if (!value.is_number()) return false;
        double number = value.get<double>();
        // Bounds are inclusive, and a range with only min or only max is open on the other side.
        return (!pattern.contains("min") || number >= pattern["min"].get<double>()) &&
               (!pattern.contains("max") || number <= pattern["max"].get<double>());
    }
    if (pattern.is_object()) {
        if (!value.is_object()) return false;
        return std::all_of(pattern.items().begin(), pattern.items().end(), [&](const auto& m) {
            // Members the value has beyond the pattern's are ignored: {"event":"x"} matches an
            // event with more fields.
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
    // Strings, booleans and null compare by plain equality.
    return pattern == value;
}

std::vector<std::string> ExpectChecker::validate(const json& expect) {
    if (!expect.is_object()) return {"expect: expected an object"};
    std::vector<std::string> faults;
    for (const auto& [name, value] : expect.items()) {
        if (name == "exit") {
            if (!isExitStatus(value)) {
                faults.push_back("expect.exit: expected an exit status, an integer from 0 to 255");
            }
        } else if (name == "capture_status") {
            if (!value.is_string()) {
                faults.push_back("expect.capture_status: expected a string (\"SUCCESS\" ...)");
            }
        } else if (name == "analytics") {
            if (!value.is_object()) faults.push_back("expect.analytics: expected an object");
        } else if (name == "events" || name == "absent") {
            validatePatterns(name, value, faults);
        } else {
            faults.push_back("expect." + name + ": unknown member");
        }
    }
    return faults;
}

std::vector<std::string> ExpectChecker::check(const json& expect, const RunResult& result) {
    auto faults = validate(expect);
    if (!faults.empty()) return faults;
    // A run without an analytics record reads as an empty object, so each expected member becomes
    // a "no such member" fault.
    const json analytics = json::parse(result.analytics.asJSON().value_or("{}"));
    const auto events = plainEvents(result);
    for (const auto& [name, value] : expect.items()) {
        // validate has already limited exit to 0 to 255, so get<int> cannot overflow.
        if (name == "exit" && value.get<int>() != int(result.exitStatus)) {
            faults.push_back("exit: expected " + compact(value) + ", got " +
                             std::to_string(int(result.exitStatus)) + " (" + result.reason + ")");
        } else if (name == "capture_status" &&
                   !matches(value, analytics.value("capture_status", json()))) {
            faults.push_back("capture_status: expected " + compact(value) + ", got " +
                             compact(analytics.value("capture_status", json())));
        } else if (name == "analytics") {
            checkAnalytics(value, analytics, faults);
        } else if (name == "events") {
            checkEvents(value, events, faults);
        } else if (name == "absent") {
            checkAbsent(value, events, faults);
        }
    }
    return faults;
}

}  // namespace host
