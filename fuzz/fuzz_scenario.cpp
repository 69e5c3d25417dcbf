// libFuzzer target for scenario files: any text must give a scenario within the documented
// limits or one message on one line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/scenario/ScenarioParser.h"

// The bytes are taken as text with their full size, so embedded NULs and invalid UTF-8 reach the
// parser too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = host::ScenarioParser::parse(text);
    if (!parsed) {
        // A rejection must carry a non-empty single-line message; anything else traps, so
        // libFuzzer records the input as a crash.
        if (parsed.error.empty() || parsed.error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    const auto& scenario = *parsed.scenario;
    const auto& camera = scenario.camera;
    if (camera.width > host::ScenarioParser::maximumCameraSide ||
        camera.height > host::ScenarioParser::maximumCameraSide ||
        double(camera.width) * camera.height * camera.fps >
            host::ScenarioParser::maximumPixelRate ||
        scenario.duration > host::ScenarioParser::maximumDuration) {
        __builtin_trap();
    }
    // With >= the search stops at the first pair whose later time is not strictly greater, so
    // times 0, 1, 1 fail at the pair (1, 1); an empty or single-entry timeline passes.
    bool increasing = std::adjacent_find(scenario.timeline.begin(), scenario.timeline.end(),
                                         [](const auto& a, const auto& b) { return a.t >= b.t; }) ==
                      scenario.timeline.end();
    if (!increasing) __builtin_trap();
    return 0;
}
