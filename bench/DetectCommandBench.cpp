// `lumora-capture detect` over many small photos: the figure is files per second of wall time.
// The detector is made once for all the files, so a file costs its own decoding and detection.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/commands/DetectCommand.h"

namespace {

void BM_DetectManyPhotos(benchmark::State& state) {
    const std::vector<std::string> files(std::size_t(state.range(0)),
                                         LUMORA_TEST_DATA_DIR "/pose/hopper/yaw+00.jpg");
    for (auto _ : state) {
        std::ostringstream out, errors;
        if (host::DetectCommand::run(files, out, errors) != 0) {
            return state.SkipWithError(errors.str().c_str());
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(double(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectManyPhotos)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
