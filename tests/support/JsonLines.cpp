/*
 * Splits text at newlines and parses each line as one ordered JSON value. A line that is not JSON
 * makes parse throw.
 */
#include "support/JsonLines.h"

#include <sstream>

namespace test_support {

std::vector<nlohmann::ordered_json> jsonLines(const std::string& text) {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
}

}  // namespace test_support
