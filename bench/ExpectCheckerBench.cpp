// Checking a run against its expectation: the cost must grow in proportion to the events and
// patterns, not to their product. A run of N events of one name and N absent patterns of
// another, each compared with the events of its own name; compare 10,000 with 1,000.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "host/run/ExpectChecker.h"

namespace {

void BM_CheckAbsent(benchmark::State& state) {
    const long count = state.range(0);
    host::RunResult result;
    nlohmann::json expect{{"absent", nlohmann::json::array()}};
    for (long i = 0; i < count; ++i) {
        result.events.push_back({double(i) / 1000, "action", {{"do", "hostAlertOff"}}});
        expect["absent"].push_back({{"event", "action"}, {"do", "close"}, {"t", i}});
    }
    for (auto _ : state) {
        auto faults = host::ExpectChecker::check(expect, result);
        if (!faults.empty()) return state.SkipWithError(faults.front().c_str());
    }
    state.counters["patterns"] = double(count);
}
BENCHMARK(BM_CheckAbsent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
