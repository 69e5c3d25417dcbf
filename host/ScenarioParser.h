#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/Scenario.h"

namespace host {

// A parsed scenario, or the one message that says where and why the text was rejected.
struct ScenarioParseResult {
    std::optional<Scenario> scenario;
    std::string error;  // "timeline[2].faces[0].leftEye: expected [x, y]"; empty on success

    explicit operator bool() const { return scenario.has_value(); }
};

// Reads scenario files. Anything that is not a well-formed scenario is rejected, never thrown.
class ScenarioParser {
  public:
    static ScenarioParseResult parse(std::string_view text);
    // The file at `path`; a file that cannot be read is rejected naming the path.
    static ScenarioParseResult parseFile(const std::string& path);

    static constexpr std::size_t maximumFacesPerKeyframe = 64;
};

}  // namespace host
