#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ScenarioParser.h"
#include "host/ScenarioRunner.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Rendering/ScreenRenderer.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/PNGEncoder.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;

namespace {

// A moment of an example: `offset` seconds after the first event named `event` (the run's start
// for an empty name).
struct Moment {
    const char* picture;
    const char* example;
    const char* event;
    double offset;
};

// Plays an example in virtual time and draws the screen at each of its moments, at scale 1.
std::vector<std::pair<std::string, ScreenPicture>> drawMoments(const char* example,
                                                               std::vector<Moment> moments) {
    auto parsed =
        host::ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/" + example + ".json");
    EXPECT_TRUE(parsed.scenario) << parsed.error;
    if (!parsed.scenario) return {};
    std::vector<std::pair<std::string, ScreenPicture>> pictures;
    std::vector<double> due(moments.size(), NAN);
    for (std::size_t i = 0; i < moments.size(); ++i) {
        if (!*moments[i].event) due[i] = moments[i].offset;
    }
    ScreenRenderer renderer(1);
    host::RunOptions options;
    options.seed = 1;
    options.listener = [&](const host::Event& event) {
        for (std::size_t i = 0; i < moments.size(); ++i) {
            if (std::isnan(due[i]) && event.name == moments[i].event) {
                due[i] = event.t + moments[i].offset;
            }
        }
    };
    options.progress = [&](double time, long) {
        for (std::size_t i = 0; i < moments.size(); ++i) {
            if (std::isnan(due[i]) || time < due[i]) continue;
            due[i] = INFINITY;
            auto windows = UIWindow::visibleWindows();
            if (windows.empty()) continue;
            pictures.emplace_back(moments[i].picture,
                                  renderer.draw(*ScreenSnapshot::take(*windows.back())));
        }
    };
    host::ScenarioRunner::run(*parsed.scenario, options);
    return pictures;
}

std::shared_ptr<const CGImage> imageOf(const ScreenPicture& picture) {
    return CGImage::make(picture.width, picture.height, picture.bgra);
}

std::shared_ptr<const CGImage> readPNG(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string fault;
    return bytes.empty() ? nullptr : PNGDecoder::decode(bytes, fault);
}

void writePNG(const std::filesystem::path& path, const CGImage& image) {
    auto bytes = PNGEncoder::encode(image);
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

}  // namespace

TEST(ExamplePictures, Dump) {
    const char* dir = std::getenv("LUMORA_DUMP_DIR");
    if (!dir) GTEST_SKIP();
    const char* example = std::getenv("LUMORA_DUMP_EXAMPLE");
    std::vector<Moment> moments;
    static std::vector<std::string> names;
    std::string list = std::getenv("LUMORA_DUMP_TIMES");
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    for (auto& name : names) moments.push_back({name.c_str(), example, "", std::stod(name)});
    for (auto& [name, picture] : drawMoments(example, moments)) {
        writePNG(std::filesystem::path(dir) / (name + ".png"), *imageOf(picture));
    }
}
