// A whole capture in virtual time, as lumora-capture runs it: the first example (a smile and a
// left turn) at two camera sizes. The figure is camera frames per second of wall time through the
// whole pipeline: scene drawing, frame delivery, detection, the engine, the screen and the
// success road with its image work.
#include <benchmark/benchmark.h>

#include "host/ScenarioParser.h"
#include "host/ScenarioRunner.h"

namespace {

std::optional<host::Scenario> firstExample() {
    static const auto parsed =
        host::ScenarioParser::parseFile(LUMORA_EXAMPLES_DIR "/smile-and-left-turn.json");
    return parsed.scenario;
}

void BM_HostExampleCapture(benchmark::State& state) {
    auto scenario = firstExample();
    if (!scenario) return state.SkipWithError("the first example cannot be read");
    scenario->camera.width = int(state.range(0));
    scenario->camera.height = int(state.range(1));
    double frames = 0;
    for (auto _ : state) {
        auto result = host::ScenarioRunner::run(*scenario);
        if (result.exitStatus != host::ExitStatus::success) {
            return state.SkipWithError("the capture did not succeed");
        }
        frames += double(result.framesCaptured);
    }
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostExampleCapture)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

}  // namespace
