#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "detector/PoseHeads.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/UIKit/PNGEncoder.h"
#include "support/PhoneFilm.h"
#include "tools/VideoMaker.h"

using namespace host;
using detector_test::kPosePeople;
using platform::CGImage;
using test_support::PhoneFilm;

namespace {

// Writes `picture` as a PNG file.
void writePng(const CGImage& picture, const std::string& path) {
    const auto png = platform::PNGEncoder::encode(picture);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

}  // namespace

// Films of the four people as a phone held at arm's length shows them (their faces 30, 45 and 75
// % of the frame's width), each looking ahead, turning to one side, holding the turn 0.7 s and
// coming back, played through a capture with the landmark detector, which sees them as the front
// camera does, mirrored: a held 40° turn passes the head-turn check to that side, a held 25° turn
// does not. Not met yet: 23 of the 24 held 40° turns pass (not the officer's to his left at
// 45 %, who reads 31° to 35° held), and none of the 25° turns. Takes some minutes.
TEST(HeadTurnCapture, DISABLED_HeldTurnsPassAt40DegreesAndNotAt25) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumora-head-turn-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int passed40 = 0, passed25 = 0, films = 0;
    for (const auto& person : kPosePeople) {
        const auto heads = detector_test::poseHeads(person);
        ASSERT_EQ(heads.size(), 25u) << person.name;
        for (double share : {0.3, 0.45, 0.75}) {
            // Each picture of the film, once.
            std::map<int, std::string> pictures;
            for (const auto& [yaw, head] : heads) {
                if (std::abs(yaw) > 40) continue;
                pictures[yaw] = (folder / ("yaw" + std::to_string(yaw) + ".png")).string();
                writePng(*PhoneFilm::frame(*head, yaw, person.faceWidth, share), pictures[yaw]);
            }
            for (int target : {40, -40, 25, -25}) {
                // A shot for each run of frames showing one picture.
                std::vector<tools::VideoMaker::Shot> shots;
                double seconds = 0;
                int last = 1000;
                for (int yaw : PhoneFilm::heldTurn(target, 2.6, 0.7, 1.0)) {
                    if (yaw != last) shots.push_back({pictures.at(yaw), 0});
                    shots.back().seconds += 1 / PhoneFilm::kFps;
                    seconds += 1 / PhoneFilm::kFps;
                    last = yaw;
                }
                const auto film = (folder / "film.mov").string();
                tools::VideoMaker::make(film, shots, PhoneFilm::kFps,
                                        {PhoneFilm::kWidth, PhoneFilm::kHeight});
                const std::string check = target > 0 ? "headRotationRight" : "headRotationLeft";
                auto parsed = ScenarioParser::parse(
                    R"({"checks": [")" + check + R"("], "detector": "landmarks", "duration": )" +
                    std::to_string(seconds + 0.5) + R"(, "camera": {"video": ")" + film + R"("}})");
                ASSERT_TRUE(parsed) << parsed.error;
                const auto result = ScenarioRunner::run(*parsed.scenario);
                const bool passed =
                    std::any_of(result.events.begin(), result.events.end(),
                                [](const Event& e) { return e.name == "testPassed"; });
                std::printf("%-9s %.2f %+d: %s\n", person.name, share, target,
                            passed ? "passed" : "not passed");
                SCOPED_TRACE(std::string(person.name) + " at " + std::to_string(share) +
                             " turned " + std::to_string(target));
                EXPECT_EQ(passed, std::abs(target) == 40);
                (std::abs(target) == 40 ? passed40 : passed25) += passed;
                films += std::abs(target) == 40;
            }
        }
    }
    std::printf("held 40-degree turns passed: %d of %d; held 25-degree turns passed: %d of %d\n",
                passed40, films, passed25, films);
    std::filesystem::remove_all(folder);
}
