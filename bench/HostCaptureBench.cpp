// A whole capture in virtual time, as lumora-capture runs it: the first example (a smile and a
// left turn) at two camera sizes. The figure is camera frames per second of wall time through the
// whole pipeline: scene drawing, frame delivery, detection, the engine, the screen and the
// success road with its image work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "host/scenario/SceneRenderer.h"
#include "host/scenario/Timeline.h"
#include "host/screen/ScreenOutputs.h"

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

// One picture of the first example's scene as its camera draws it (1280 × 720, upright 720 × 1280)
// at a moment of the scenario (ms): the person looking ahead, smiling, turned 40° to the left.
// Drawing is part of a camera frame's cost whenever the faces move; it should stay within 2 ms on
// one core. The faces alternate with a copy turned a billionth of a degree further, so that every
// picture is drawn (a frame repeating the last one's faces is a copy).
void BM_SceneFrame(benchmark::State& state) {
    auto scenario = firstExample();
    if (!scenario) return state.SkipWithError("the first example cannot be read");
    auto faces = host::Timeline(scenario->timeline).at(double(state.range(0)) / 1000).faces;
    if (faces.empty()) return state.SkipWithError("no face at that moment");
    auto nudged = faces;
    nudged[0].yaw += 1e-9;
    const host::SceneRenderer renderer(scenario->camera.width, scenario->camera.height);
    bool odd = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render((odd = !odd) ? nudged : faces));
    }
}
BENCHMARK(BM_SceneFrame)
    ->ArgName("ms")
    ->Arg(2000)
    ->Arg(3500)
    ->Arg(7000)
    ->Unit(benchmark::kMicrosecond);

// The same capture with a video of its screen (`--screen`) at 1 and 2 pixels a point: drawing
// and encoding every picture, which the run waits for in virtual time.
void BM_HostExampleWithScreenVideo(benchmark::State& state) {
    auto scenario = firstExample();
    if (!scenario) return state.SkipWithError("the first example cannot be read");
    auto path = std::filesystem::temp_directory_path() /
                ("lumora-bench-screen-" + std::to_string(::getpid()) + ".mp4");
    host::ScreenRequest request;
    request.video = path.string();
    request.scale = double(state.range(0));
    double pictures = 0;
    for (auto _ : state) {
        std::string error;
        auto screen = host::ScreenOutputs::create(request, false, error, std::cerr);
        if (!screen) return state.SkipWithError(error.c_str());
        host::RunOptions options;
        options.screen = screen.get();
        host::ScenarioRunner::run(*scenario, options);
        if (auto faults = screen->finish(); !faults.empty())
            return state.SkipWithError(faults.front().c_str());
        pictures += double(screen->pictures());
    }
    std::filesystem::remove(path);
    state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostExampleWithScreenVideo)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
