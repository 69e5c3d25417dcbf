#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/UIKit/PNGEncoder.h"
#include "tools/VideoMaker.h"

using namespace host;

namespace {

Scenario parse(const std::string& text) {
    auto parsed = ScenarioParser::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed.scenario.value_or(Scenario{});
}

// A face straight ahead with its eyes 130 pixels apart, from the start.
const std::string kFace = R"({"trackId": 1, "leftEye": [640, 295], "rightEye": [640, 425]})";

const Event* find(const RunResult& result, const std::string& name) {
    auto found = std::find_if(result.events.begin(), result.events.end(),
                              [&](const Event& e) { return e.name == name; });
    return found == result.events.end() ? nullptr : &*found;
}

// A grey 32 × 32 PNG in `folder`, for films made of it.
std::string greyPicture(const std::filesystem::path& folder) {
    auto picture = (folder / "grey.png").string();
    auto png = platform::PNGEncoder::encode(
        *platform::CGImage::make(32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 128)));
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    return picture;
}

}  // namespace

TEST(ScenarioRunner, AnActionComesBeforeTheFrameCapturedAtItsInstant) {
    // The session starts as the presentation ends (0.35 s); at 30 frames per second its frame 15
    // is captured at 0.85 s. Leaving the application at that instant stops the session first.
    struct Case {
        const char* t;
        long frames;
    } cases[] = {{"0.85", 15}, {"0.8501", 16}};
    for (const auto& c : cases) {
        auto result = ScenarioRunner::run(
            parse(std::string(R"({"checks": [], "duration": 1.5, "actions": [{"t": )") + c.t +
                  R"(, "do": "background"}]})"));
        EXPECT_EQ(result.framesCaptured, c.frames) << "background at " << c.t;
        auto action = find(result, "action");
        ASSERT_NE(action, nullptr);
        EXPECT_DOUBLE_EQ(action->t, std::stod(c.t)) << "logged at the scenario's time";
    }
}

TEST(ScenarioRunner, EndsWithTheHostCallbackOrWithTheDuration) {
    struct Case {
        std::string actions;
        ExitStatus status;
        const char* reason;
        double end;
        lumora::LumoraAnalytics::CaptureStatus captureStatus;
    } cases[] = {
        // The tap lands once the presentation has ended; the dismissal takes 0.35 s.
        {R"([{"t": 1, "do": "close"}])", ExitStatus::aborted, "aborted", 1.35,
         lumora::LumoraAnalytics::CaptureStatus::ABORTED},
        {"[]", ExitStatus::durationEnded, "duration", 3,
         lumora::LumoraAnalytics::CaptureStatus::EXECUTING},
        // During the presentation the window takes no touches.
        {R"([{"t": 0.1, "do": "close"}])", ExitStatus::durationEnded, "duration", 3,
         lumora::LumoraAnalytics::CaptureStatus::EXECUTING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        auto result = ScenarioRunner::run(parse(R"({"checks": ["smileDetection"], "duration": 3,
            "timeline": [{"t": 0, "faces": [)" + kFace +
                                                R"(]}], "actions": )" + c.actions + "}"));
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.analytics.capture_status, c.captureStatus);
        EXPECT_FALSE(result.photo);
        ASSERT_FALSE(result.events.empty());
        const Event& end = result.events.back();
        EXPECT_EQ(end.name, "end");
        EXPECT_NEAR(end.t, c.end, 1e-5);  // actions run a microsecond early
        EXPECT_EQ(end.fields["exit"], int(c.status));
        EXPECT_EQ(end.fields["framesDropped"], 0) << "the detector keeps up with the camera";
        EXPECT_TRUE(std::is_sorted(result.events.begin(), result.events.end(),
                                   [](const Event& a, const Event& b) { return a.t < b.t; }));
    }
}

TEST(ScenarioRunner, EventsFollowTheCaptureInOrder) {
    // The face is followed under one tracking identifier, then found under another: a lost face
    // and a restart of the first test.
    std::string face2 = kFace;
    face2.replace(face2.find("\"trackId\": 1"), 12, "\"trackId\": 2");
    auto result = ScenarioRunner::run(parse(R"({"checks": ["smileDetection"], "duration": 4,
        "timeline": [{"t": 0, "faces": [)" + kFace +
                                            R"(]}, {"t": 3, "faces": [)" + face2 + "]}]}"));

    std::vector<std::string> names;
    for (const auto& event : result.events) {
        if (event.name != "instruction" && event.name != "print" && event.name != "presence")
            names.push_back(event.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"testBuilt", "testBuilt", "presented",
                                               "sessionStarted", "firstFrame", "testsEnabled",
                                               "faceLost", "testStarted", "end"}));
    auto lost = find(result, "faceLost");
    auto restart = find(result, "testStarted");
    ASSERT_TRUE(lost && restart);
    EXPECT_EQ(lost->t, restart->t) << "the restart is reported on the frame that lost the face";
    EXPECT_EQ(restart->fields["index"], 0);
    EXPECT_EQ(result.analytics.restart_count, 1);

    // The staged start: tests may advance 2 s after the first frame.
    EXPECT_NEAR(find(result, "testsEnabled")->t - find(result, "firstFrame")->t, 2.0, 1e-6);
    EXPECT_EQ(find(result, "testBuilt")->fields["check"], "smileDetection");
}

TEST(ScenarioRunner, ReportsProgressUpToTheEnd) {
    RunOptions options;
    std::vector<std::pair<double, long>> reports;
    options.progress = [&](double t, long frames) { reports.emplace_back(t, frames); };
    auto result = ScenarioRunner::run(parse(R"({"checks": [], "duration": 2})"), options);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_NEAR(reports.back().first, 2, 1e-6);
    EXPECT_EQ(reports.back().second, result.framesCaptured);
}

// A detector far slower than the camera: 4K frames at 60 a second (the most a scenario may ask
// for) and answers 10 s after each submission. Memory stays bounded only when few frames are
// submitted while earlier ones are unanswered; otherwise every frame of the run stays alive
// (20 GB over 10 s; 1.3 GB in the first second).
TEST(ScenarioRunner, ASlowDetectorKeepsFewFramesAlive) {
    Scenario scenario = parse(R"({"checks": ["smileDetection"], "duration": 1,
        "camera": {"width": 3840, "height": 2160, "fps": 60}, "detectorLatency": 10,
        "timeline": [{"t": 0, "faces": [)" +
                              kFace + "]}]}");
    auto result = ScenarioRunner::run(scenario);
    EXPECT_GT(result.framesCaptured, 35);
    EXPECT_LE(result.framesHeldPeak, 4);
}

// A film is held to the limits of the camera it stands for, before any of it is decoded.
TEST(ScenarioRunner, AVideoBeyondACamerasLimitsIsRefused) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("lumora-runner-limits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto picture = greyPicture(folder);
    struct Case {
        platform::CMVideoDimensions size;
        double fps;
        std::string message;
    } cases[] = {
        {{4112, 16}, 10, "4112 × 16 pixels is not a camera's frame"},
        {{16, 8}, 10, "16 × 8 pixels is not a camera's frame"},
        {{4096, 2176}, 10, "4096 × 2176 pixels is larger than a camera's frame"},
        {{320, 240}, 300, "300 frames a second of 320 × 240 pixels is faster than a camera"},
    };
    for (const auto& c : cases) {
        auto video = (folder / "film.mov").string();
        tools::VideoMaker::make(video, {{picture, 0.1}}, c.fps, c.size);
        try {
            ScenarioRunner::run(
                parse(R"({"checks": [], "duration": 1, "camera": {"video": ")" + video + R"("}})"));
            ADD_FAILURE() << c.message << ": ran";
        } catch (const RunSetupError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    std::filesystem::remove_all(folder);
}

// A camera that films a video shows its frames from the session's start and none after the
// film's last, whichever detector reads them; a grey picture holds no face.
TEST(ScenarioRunner, AVideoIsFilmedUntilItsLastFrame) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("lumora-runner-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto picture = greyPicture(folder);
    auto video = (folder / "grey.mov").string();
    tools::VideoMaker::make(video, {{picture, 1.0}}, 10, {90, 160});

    for (const char* detector : {"recorded", "landmarks"}) {
        SCOPED_TRACE(detector);
        auto result = ScenarioRunner::run(parse(R"({"checks": ["smileDetection"], "duration": 3,
            "camera": {"video": ")" + video + R"("}, "detector": ")" +
                                                detector + R"("})"));
        EXPECT_EQ(result.framesCaptured, 10);
        EXPECT_EQ(result.exitStatus, ExitStatus::durationEnded);
        EXPECT_TRUE(find(result, "firstFrame"));
        EXPECT_FALSE(find(result, "testPassed"));
    }
    std::filesystem::remove_all(folder);
}

// The scenario that opens docs/scenarios.md runs as it stands in the page: a smile and a turn to
// the right pass, and the photo is taken.
TEST(ScenarioRunner, TheDocsFirstScenarioRunsAsItStands) {
    std::ifstream page(std::string(LUMORA_EXAMPLES_DIR) + "/../docs/scenarios.md");
    std::string text, line;
    while (std::getline(page, line) && line != "```json") {
    }
    while (std::getline(page, line) && line != "```") text += line + "\n";
    ASSERT_FALSE(text.empty()) << "no json block in the page";
    auto parsed = ScenarioParser::parse(text);
    ASSERT_TRUE(parsed) << parsed.error;
    EXPECT_EQ(ScenarioParser::warnings(*parsed.scenario), std::vector<std::string>{});
    RunOptions options;
    options.seed = 0;
    auto result = ScenarioRunner::run(*parsed.scenario, options);
    EXPECT_EQ(result.exitStatus, ExitStatus::success);
    int passed = 0;
    bool rightTurn = false;
    for (const auto& event : result.events) {
        passed += event.name == "testPassed";
        rightTurn |= event.name == "testBuilt" && event.fields.value("side", "") == "right";
    }
    EXPECT_EQ(passed, 3) << "the smile, the turn and the photo";
    EXPECT_TRUE(rightTurn);
}
