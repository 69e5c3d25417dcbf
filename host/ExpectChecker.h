#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/ScenarioRunner.h"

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
    // Every way the run differs from `expect`, one line each; empty when it meets it. A malformed
    // `expect` gives lines that start with "expect".
    static std::vector<std::string> check(const nlohmann::json& expect, const RunResult& result);

    static bool matches(const nlohmann::json& pattern, const nlohmann::json& value);
};

}  // namespace host
