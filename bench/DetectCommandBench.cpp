// `lumora-capture detect` over many files: the figure is files per second of wall time. The
// detector is made once for all the files, so a small picture costs little more than opening it,
// and a photo its decoding and detection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands/DetectCommand.h"
#include "platform/UIKit/PNGEncoder.h"

namespace {

// A grey 64 × 64 PNG picture, written once.
std::string smallPicture() {
    static const auto path = [] {
        auto file = std::filesystem::temp_directory_path() /
                    ("lumora-bench-detect-" + std::to_string(::getpid()) + ".png");
        auto png = platform::PNGEncoder::encode(
            *platform::CGImage::make(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 128)));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return file.string();
    }();
    return path;
}

void BM_DetectManyFiles(benchmark::State& state) {
    const std::string file =
        state.range(0) ? LUMORA_TEST_DATA_DIR "/pose/hopper/yaw+00.jpg" : smallPicture();
    const std::vector<std::string> files(20, file);
    std::ostringstream ignored;
    host::DetectCommand::run({file}, ignored, ignored);  // the model, loaded once a process
    for (auto _ : state) {
        std::ostringstream out, errors;
        if (host::DetectCommand::run(files, out, errors) != 0) {
            return state.SkipWithError(errors.str().c_str());
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(double(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}
// 0: a small grey picture; 1: a photo of a face.
BENCHMARK(BM_DetectManyFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
