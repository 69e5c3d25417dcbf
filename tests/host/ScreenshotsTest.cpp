#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "host/screen/Screenshots.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/UIKit/PNGDecoder.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

constexpr double kScale = 0.5;  // pixels a point

class ScreenshotsTest : public ::testing::Test {
  protected:
    void TearDown() override { fs::remove_all(folder); }

    // Plays an example with screenshots; the names of the pictures written.
    std::vector<std::string> shoot(const std::string& example) {
        fs::remove_all(folder);
        auto parsed = ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/" + example);
        EXPECT_TRUE(parsed) << parsed.error;
        if (!parsed) return {};
        std::string error;
        auto shots = Screenshots::create(folder, kScale, error);
        EXPECT_TRUE(shots) << error;
        if (!shots) return {};
        RunOptions options;
        options.seed = 0;
        options.screen = shots.get();
        ScenarioRunner::run(*parsed.scenario, options);
        EXPECT_EQ(shots->finish(), std::vector<std::string>{});
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<const platform::CGImage> picture(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::string fault;
        auto image = platform::PNGDecoder::decode(bytes, fault);
        EXPECT_TRUE(image) << name << ": " << fault;
        return image;
    }

    fs::path folder =
        fs::temp_directory_path() / ("lumora-screenshots-" + std::to_string(::getpid()));
};

// The mean difference of the colour channels of two pictures over an area given in points.
double meanDifference(const platform::CGImage& a, const platform::CGImage& b,
                      const platform::CGRect& area) {
    double sum = 0;
    int count = 0;
    for (int y = int(area.minY() * kScale); y < int(area.maxY() * kScale); ++y) {
        for (int x = int(area.minX() * kScale) * 4; x < int(area.maxX() * kScale) * 4; ++x) {
            if (x % 4 == 3) continue;
            sum += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
            ++count;
        }
    }
    return sum / count;
}

}  // namespace

// However a capture ends, its last picture shows the screen as it began to close: on success as
// the picture starts fading out after the flash, when the user closes it as it starts sliding
// away (with the alert of a refused camera gone before), never the black left behind.
TEST_F(ScreenshotsTest, TheEndShowsTheScreenAsItBeganToClose) {
    struct Case {
        const char* example;
        const char* end;
    } cases[] = {
        {"smile-and-left-turn.json", "10.637-end.png"},  // the flash from 9.637, for 1 s
        {"user-closes.json", "04.000-end.png"},          // the close button tapped at 4 s
        {"denied-camera.json", "03.000-end.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.example);
        auto names = shoot(c.example);
        std::vector<std::string> ends;
        std::copy_if(names.begin(), names.end(), std::back_inserter(ends),
                     [](const std::string& name) { return name.ends_with("-end.png"); });
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0], c.end);
        auto end = picture(ends[0]);
        ASSERT_TRUE(end);
        int darkest = 255, brightest = 0;
        for (int y = 0; y < end->height(); ++y) {
            for (int x = 0; x < end->width() * 4; ++x) {
                if (x % 4 == 3) continue;
                darkest = std::min<int>(darkest, end->row(y)[x]);
                brightest = std::max<int>(brightest, end->row(y)[x]);
            }
        }
        // White text or marks on the dark screen.
        EXPECT_GT(brightest - darkest, 200);
    }
}

// An instruction is pictured once its look has settled, under the name of the moment it could
// first be read: "Face found" shows with the overlay's surround and no ghost of the no-face
// look's band and brackets, as the next instruction, on the same look, shows it.
TEST_F(ScreenshotsTest, AnInstructionIsPicturedAloneOnceItsLookHasSettled) {
    auto names = shoot("smile-and-left-turn.json");
    const std::string found = "01.850-instruction-LivenessInstructionFaceFound.png";
    const std::string smile = "02.703-instruction-SmileInstructionTime.png";
    ASSERT_TRUE(std::find(names.begin(), names.end(), found) != names.end());
    ASSERT_TRUE(std::find(names.begin(), names.end(), smile) != names.end());
    auto foundPicture = picture(found), smilePicture = picture(smile);
    ASSERT_TRUE(foundPicture && smilePicture);
    // Where the no-face look's band and the brackets' corners lie, away from the face; and the
    // surround above the ring.
    const struct {
        const char* name;
        platform::CGRect area;
    } areas[] = {
        {"the band", {35, 625, 320, 50}},
        {"the top-left bracket", {65, 292, 40, 40}},
        {"the top-right bracket", {285, 292, 40, 40}},
        {"the bottom-left bracket", {65, 512, 40, 40}},
        {"the bottom-right bracket", {285, 512, 40, 40}},
        {"the surround", {0, 220, 390, 20}},
    };
    for (const auto& a : areas) {
        EXPECT_LT(meanDifference(*foundPicture, *smilePicture, a.area), 1) << a.name;
    }
}
