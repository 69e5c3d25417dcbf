// Drawing the capture screen as a picture: the first example's screen at 3.5 s (the camera
// picture, the overlay with its ring, the instruction box with its text and progress bar, the
// close button) at scale 2, 780 × 1688 pixels, on the calling thread. Goal: at most 4.5 ms.
#include <benchmark/benchmark.h>

#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/Foundation/Environment.h"
#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/UIWindow.h"

namespace {

std::shared_ptr<const platform::ScreenSnapshot> smileMoment() {
    auto parsed = host::ScenarioParser::parseFile(LUMORA_EXAMPLES_DIR "/smile-and-left-turn.json");
    if (!parsed.scenario) return nullptr;
    std::shared_ptr<const platform::ScreenSnapshot> snapshot;
    host::RunOptions options;
    options.seed = 1;
    options.progress = [&snapshot](double now, long) {
        if (snapshot || now < 3.5) return;
        auto windows = platform::UIWindow::visibleWindows();
        if (!windows.empty()) snapshot = platform::ScreenSnapshot::take(*windows.back());
    };
    host::ScenarioRunner::run(*parsed.scenario, options);
    return snapshot;
}

void BM_Render(benchmark::State& state) {
    static const auto snapshot = smileMoment();
    if (!snapshot) return state.SkipWithError("the first example gave no screen");
    platform::ScreenRenderer renderer(2);
    for (auto _ : state) {
        auto picture = renderer.draw(*snapshot);
        benchmark::DoNotOptimize(picture.bgra.data());
    }
}
BENCHMARK(BM_Render)->Name("Render/780x1688")->Unit(benchmark::kMillisecond);

}  // namespace
