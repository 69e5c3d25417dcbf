#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "detector/VideoFrames.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "host/screen/ScreenOutputs.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/PNGDecoder.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

Scenario example(const std::string& name) {
    auto parsed = ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/" + name);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed.scenario.value_or(Scenario{});
}

// Passes everything on to the outputs and keeps moments of the screen that the video shows.
class FirstAndLast : public ScreenObserver {
  public:
    explicit FirstAndLast(ScreenObserver& inner) : inner_(inner) {}

    void begin(platform::UIWindow& window, Clock clock) override {
        window_ = &window;
        clock_ = clock;
        inner_.begin(window, clock);
    }
    void update(long frames) override {
        inner_.update(frames);
        if (!first) first = platform::ScreenSnapshot::take(*window_);
        if (!middle && clock_() >= 1) middle = platform::ScreenSnapshot::take(*window_);
    }
    void event(const Event& event) override { inner_.event(event); }
    void end() override {
        inner_.end();
        last = platform::ScreenSnapshot::take(*window_);
    }

    // The screen at the presentation's start, 1 s later and at the end.
    std::shared_ptr<const platform::ScreenSnapshot> first, middle, last;

  private:
    ScreenObserver& inner_;
    Clock clock_;
    platform::UIWindow* window_ = nullptr;
};

// The mean difference of two pictures' colour channels; large when their sizes differ.
double meanDifference(const platform::CVPixelBuffer& decoded,
                      const platform::ScreenPicture& drawn) {
    if (decoded.width() != drawn.width || decoded.height() != drawn.height) return 255;
    double sum = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width * 4; ++x) {
            if (x % 4 == 3) continue;
            sum += std::abs(int(decoded.row(y)[x]) -
                            int(drawn.bgra[std::size_t(y * drawn.width * 4 + x)]));
        }
    }
    return sum / (double(drawn.width) * drawn.height * 3);
}

std::vector<std::uint8_t> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mean of an image's colour channels.
double meanLevel(const platform::CGImage& image, int firstRow = 0) {
    double sum = 0;
    for (int y = firstRow; y < image.height(); ++y) {
        for (int x = 0; x < image.width() * 4; ++x) sum += x % 4 == 3 ? 0 : image.row(y)[x];
    }
    return sum / (double(image.width()) * (image.height() - firstRow) * 3);
}

std::string dump(const RunResult& result) {
    std::string text = std::to_string(int(result.exitStatus)) + "\n" +
                       result.analytics.asJSON().value_or("") + "\n";
    for (const auto& event : result.events) text += event.toJSON().dump() + "\n";
    return text;
}

// Pictures every 1/30 s of scenario time from the presentation (at 0) to the run's end, and one
// at the end itself when it falls between two.
long picturesUntil(double end) {
    double ticks = end * 30;
    bool onTick = std::abs(ticks - std::round(ticks)) < 1e-6;
    return long(std::floor(ticks + 1e-6)) + 1 + (onTick ? 0 : 1);
}

class ScreenOutputsTest : public ::testing::Test {
  protected:
    void TearDown() override { fs::remove_all(folder); }

    // Runs `scenario` watched through the outputs `request` asks for (at scale 1), checks that
    // the capture is the same as without them and that the video holds a picture every 1/30 s
    // up to the run's end, the first and the last as the renderer draws those moments.
    RunResult watch(const Scenario& scenario, ScreenRequest request) {
        RunOptions options;
        options.seed = 0;
        auto unwatched = ScenarioRunner::run(scenario, options);
        request.scale = 1;
        fs::create_directories(folder);
        std::string error;
        auto outputs = ScreenOutputs::create(request, false, error, std::cerr);
        EXPECT_TRUE(outputs) << error;
        if (!outputs) return {};
        FirstAndLast watcher(*outputs);
        options.screen = &watcher;
        auto watched = ScenarioRunner::run(scenario, options);
        EXPECT_EQ(outputs->finish(), std::vector<std::string>{});
        EXPECT_EQ(dump(watched), dump(unwatched));
        const long expected = picturesUntil(watched.events.back().t);
        EXPECT_EQ(outputs->pictures(), expected);

        detector_test::VideoFrames video(request.video);
        platform::ScreenRenderer renderer(1);
        auto first = video.next();
        EXPECT_TRUE(first && watcher.first && watcher.middle && watcher.last);
        if (!first || !watcher.first || !watcher.middle || !watcher.last) return watched;
        // H.264 keeps the screen's flat colours within a level on average (a hundredth, measured),
        // and the moments differ by several.
        const double close = 1;
        EXPECT_LT(meanDifference(*first, renderer.draw(*watcher.first)), close);
        long count = 1;
        auto last = first;
        while (auto next = video.next()) {
            last = next;
            ++count;
        }
        EXPECT_EQ(count, expected);
        EXPECT_LT(meanDifference(*last, renderer.draw(*watcher.last)), close);
        EXPECT_GT(meanDifference(*last, renderer.draw(*watcher.middle)), 3 * close);
        return watched;
    }

    fs::path folder =
        fs::temp_directory_path() / ("lumora-screen-outputs-" + std::to_string(::getpid()));
};

}  // namespace

// The video follows the screen's clock, not the camera: a capture without camera frames (the
// permission alert) and a camera that films 15 frames a second both give a picture every 1/30 s
// until the run's end, the last showing the screen as the run ended.
TEST_F(ScreenOutputsTest, TheVideoIsPacedByTheScreenNotByTheCamera) {
    struct Case {
        const char* example;
        double fps;
    };
    for (const Case& c : {Case{"denied-camera.json", 0}, Case{"smile-and-left-turn.json", 15}}) {
        SCOPED_TRACE(c.example);
        auto scenario = example(c.example);
        if (c.fps > 0) scenario.camera.fps = c.fps;
        ScreenRequest request;
        request.video = (folder / "screen.mp4").string();
        auto watched = watch(scenario, request);
        if (c.fps == 0) {
            EXPECT_EQ(watched.framesCaptured, 0);
        }
        fs::remove_all(folder);
    }
}

// The first example, watched: the video as above; the screenshots come at the moments that
// matter.
TEST_F(ScreenOutputsTest, TheFirstExampleWatchedAsThePersonSawIt) {
    ScreenRequest request;
    request.video = (folder / "screen.mp4").string();
    request.screenshots = (folder / "shots").string();
    watch(example("smile-and-left-turn.json"), request);

    std::set<std::string> shots;
    for (const auto& entry : fs::directory_iterator(request.screenshots)) {
        shots.insert(entry.path().filename().string());
    }
    // Each instruction once it can be read, each passed test with a mark (the last has none: the
    // flash shows instead), the flash and the end.
    EXPECT_EQ(shots, (std::set<std::string>{
                         // The first line shows only on the hidden panel of the no-face look.
                         "01.850-instruction-LivenessInstructionFaceFound.png",
                         "02.703-instruction-SmileInstructionTime.png",
                         "04.203-passed-0.png",
                         "04.503-instruction-LivenessInstructionPassedTest.png",
                         "05.237-instruction-HeadRotationInstructionLeft.png",
                         "07.103-instruction-HeadRotationInstructionBack.png",
                         "07.937-passed-1.png",
                         "08.237-instruction-LivenessInstructionPassedTest.png",
                         "09.003-instruction-TakePhotoInstructionStay.png",
                         "09.637-flash.png",
                         "09.937-instruction-LivenessInstructionSuccess.png",
                         "10.637-end.png",
                     }));
    // Taken at its moment, the flash fills the screen with white below the instruction panel.
    auto flash = read(fs::path(request.screenshots) / "09.637-flash.png");
    std::string fault;
    auto image = platform::PNGDecoder::decode(flash, fault);
    ASSERT_TRUE(image) << fault;
    EXPECT_GT(meanLevel(*image, 240), 250);
}

// Each screenshot is written as the run's outputs are: into a fresh temporary file renamed into
// place, so that nothing planted in the folder is written through or waited on; a picture that
// cannot be put in place is named with the system's reason, and the temporary files of a killed
// run go.
TEST_F(ScreenOutputsTest, ScreenshotsAreWrittenAsTheRunsOutputsAre) {
    auto parsed = ScenarioParser::parse(R"({"checks": [], "duration": 0.5})");
    ASSERT_TRUE(parsed) << parsed.error;
    const std::string shot = "00.500-end.png";
    auto shots = folder / "shots";
    auto victim = folder / "victim.txt";
    struct Case {
        std::string planted;  // under this name in the folder
        std::function<void(const fs::path&)> plant;
        std::optional<std::string> error;
    } cases[] = {
        {"." + shot + ".partial", [&](const fs::path& at) { fs::create_symlink(victim, at); }, {}},
        {shot, [&](const fs::path& at) { fs::create_symlink(victim, at); }, {}},
        {shot, [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }, {}},
        {"." + shot + ".123", [](const fs::path& at) { std::ofstream(at) << "killed"; }, {}},
        {shot, [](const fs::path& at) { fs::create_directory(at); },
         (shots / shot).string() + ": cannot be written (Is a directory)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(shots);
        std::ofstream(victim) << "keep";
        c.plant(shots / c.planted);
        ScreenRequest request;
        request.screenshots = shots.string();
        request.scale = 0.25;
        std::string error;
        auto outputs = ScreenOutputs::create(request, false, error, std::cerr);
        ASSERT_TRUE(outputs) << error;
        RunOptions options;
        options.screen = outputs.get();
        ScenarioRunner::run(*parsed.scenario, options);
        EXPECT_EQ(outputs->finish(), c.error ? std::vector{*c.error} : std::vector<std::string>{})
            << c.planted;
        EXPECT_EQ(read(victim).size(), 4u) << c.planted << ": written through";
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(shots)) {
            left.insert(entry.path().filename().string());
        }
        if (c.error) continue;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shots / shot))) << c.planted;
        auto png = read(shots / shot);
        std::string fault;
        EXPECT_TRUE(platform::PNGDecoder::decode(png, fault)) << c.planted << ": " << fault;
        // Beside the pictures, only what was planted and not in the way: no temporary file.
        left.erase(c.planted);
        for (const auto& name : left)
            EXPECT_FALSE(name.starts_with(".")) << c.planted << ": " << name;
    }
}
