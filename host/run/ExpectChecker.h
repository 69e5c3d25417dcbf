#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/run/ScenarioRunner.h"

namespace host {

// Compares a run with what its scenario's `expect` member states:
//   "exit": the exit status;
//   "capture_status": the analytics record's status ("SUCCESS", "ABORTED", "EXECUTING");
//   "analytics": members of the analytics record, each a value or a range;
//   "events": patterns that events must match in this order (other events may come between);
//   "absent": patterns that no event may match.
// A pattern is an event name or an object whose members the event must have with matching values;
// a value matches an equal value, and a range {"min": a, "max": b} (either may be left out)
// matches the numbers within it.
class ExpectChecker {
  public:
    // What is malformed in `expect` (a member of the wrong type, an exit status outside 0 to
    // 255, an unknown member), one line each starting with "expect"; empty when well formed.
    static std::vector<std::string> validate(const nlohmann::json& expect);
    // Every way the run differs from `expect`, one line each; empty when it meets it. A malformed
    // `expect` gives only the lines of validate().
    static std::vector<std::string> check(const nlohmann::json& expect, const RunResult& result);

    static bool matches(const nlohmann::json& pattern, const nlohmann::json& value);
};

}  // namespace host
