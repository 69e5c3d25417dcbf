// Reading a scenario file: the cost must grow in proportion to the file's length. A timeline of
// N keyframes, each with one face, read from its text; compare 250,000 with 25,000 keyframes (a
// timeline holds at most 262,144).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "host/scenario/ScenarioParser.h"

namespace {

const std::string& timelineText(long keyframes) {
    static std::map<long, std::string> texts;
    std::string& text = texts[keyframes];
    if (!text.empty()) return text;
    text = R"({"checks": ["smileDetection"], "timeline": [)";
    for (long i = 0; i < keyframes; ++i) {
        if (i) text += ",";
        text += R"({"t": )" + std::to_string(double(i) / 1000) +
                R"(, "faces": [{"trackId": 1, "leftEye": [640, 295], "rightEye": [640, 425],)"
                R"( "smile": 0.5}]})";
    }
    text += "]}";
    return text;
}

void BM_ParseTimeline(benchmark::State& state) {
    const std::string& text = timelineText(state.range(0));
    for (auto _ : state) {
        auto parsed = host::ScenarioParser::parse(text);
        if (!parsed) return state.SkipWithError(parsed.error.c_str());
        benchmark::DoNotOptimize(parsed.scenario->timeline.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["keyframes"] = double(state.range(0));
}
BENCHMARK(BM_ParseTimeline)->Arg(25000)->Arg(250000)->Unit(benchmark::kMillisecond);

}  // namespace
