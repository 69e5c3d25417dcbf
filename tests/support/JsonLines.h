#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test_support {

// Each line of `text` (as a command prints them, one JSON value a line) read as JSON.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& text);

}  // namespace test_support
