// What the capture's detector answers, as `run --log-faces` records it and `detect --as-capture`
// prints it.
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "detector/PoseHeads.h"
#include "host/commands/DetectCommand.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "platform/CameraInput/VideoInput.h"
#include "platform/Foundation/RegularFile.h"
#include "support/JsonLines.h"

using namespace host;
using detector_test::posePath;
using json = nlohmann::ordered_json;

namespace {

Scenario parse(const std::string& text) {
    auto parsed = ScenarioParser::parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed.scenario.value_or(Scenario{});
}

std::vector<const Event*> facesEvents(const RunResult& result) {
    std::vector<const Event*> found;
    for (const auto& event : result.events) {
        if (event.name == "faces") found.push_back(&event);
    }
    return found;
}

// `detect`'s lines for `file`, each read as JSON.
std::vector<json> detect(const std::string& file, bool asCapture) {
    std::ostringstream out, errors;
    EXPECT_EQ(DetectCommand::run({file}, out, errors, 1, asCapture), 0) << errors.str();
    return test_support::jsonLines(out.str());
}

// The film at `from` mirrored left to right, written losslessly at `to` (YUV4MPEG): its 4:2:0
// planes are mirrored as they are decoded.
void writeMirrorImage(const std::string& from, const std::string& to) {
    auto input =
        platform::VideoInput::openFile(std::make_shared<platform::RegularFile>(from), from);
    std::ofstream out(to, std::ios::binary);
    out << "YUV4MPEG2 W" << input->width() << " H" << input->height()
        << " F30:1 Ip A1:1 C420jpeg\n";
    for (auto frame = input->nextFrame(); frame; frame = input->nextFrame()) {
        ASSERT_TRUE(frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P);
        out << "FRAME\n";
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? (frame->width + 1) / 2 : frame->width;
            const int height = plane ? (frame->height + 1) / 2 : frame->height;
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row =
                    frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane];
                std::string mirrored(row, row + width);
                std::reverse(mirrored.begin(), mirrored.end());
                out << mirrored;
            }
        }
    }
    ASSERT_TRUE(out.good());
}

}  // namespace

// Asked for, a run records each of the detector's answers as the screen hears it: the frame's
// time and each face's readings (the scripted records here, as they are), an empty list for a
// frame without a face and the error of one the detector fails on. Not asked for, none.
TEST(DetectorAnswers, ARunRecordsEachAnswerWhenAsked) {
    const auto scenario = parse(R"({"checks": ["smileDetection"], "duration": 1.21,
        "detectorLatency": 0.05, "timeline": [
        {"t": 0, "faces": []},
        {"t": 0.5, "faces": [{"trackId": 7, "leftEye": [600, 300], "rightEye": [610, 430],
            "yaw": -12.5, "roll": 4.25, "smile": 0.9, "leftEyeOpen": 0.8, "rightEyeOpen": 0.7,
            "boundingBox": [500, 250, 250, 260]}]},
        {"t": 0.9, "error": true}]})");
    EXPECT_TRUE(facesEvents(ScenarioRunner::run(scenario)).empty());

    RunOptions options;
    options.logFaces = true;
    const auto result = ScenarioRunner::run(scenario, options);
    const auto events = facesEvents(result);
    // The session starts as the presentation ends (0.35 s); 30 frames a second from then, each
    // answered 0.05 s later, up to the run's end.
    ASSERT_EQ(events.size(), std::size_t(std::floor((1.21 - 0.05 - 0.35) * 30)) + 1);
    std::map<std::string, int> kinds;
    for (const Event* event : events) {
        const double frameTime = event->fields["frameTime"];
        EXPECT_NEAR(event->t - frameTime, 0.05, 1e-6) << "heard after the detector's latency";
        EXPECT_NEAR(std::fmod(frameTime - 0.35 + 1e-6, 1.0 / 30), 0, 1e-5) << frameTime;
        const char* kind = frameTime < 0.5 ? "none" : frameTime < 0.9 ? "face" : "error";
        ++kinds[kind];
        SCOPED_TRACE(event->toJSON().dump());
        if (kind == std::string("error")) {
            EXPECT_FALSE(event->fields.contains("faces"));
            EXPECT_TRUE(event->fields["error"].is_string());
        } else if (kind == std::string("none")) {
            EXPECT_EQ(event->fields["faces"], json::array());
        } else {
            EXPECT_EQ(event->fields["faces"],
                      json::parse(R"([{"trackId": 7, "box": [500.0, 250.0, 250.0, 260.0],
                          "leftEye": [600.0, 300.0], "rightEye": [610.0, 430.0], "yaw": -12.5,
                          "roll": 4.25, "smile": 0.9, "leftEyeOpen": 0.8, "rightEyeOpen": 0.7}])"));
        }
    }
    EXPECT_GT(kinds["none"], 0);
    EXPECT_GT(kinds["face"], 0);
    EXPECT_GT(kinds["error"], 0);
}

// `detect --as-capture` reads a film through the capture's own camera and prints, frame for
// frame, what a run filming it records of the detector's answers. Any frame the capture drops
// (two already with the detector) is one it does not read; here, in virtual time, it drops none.
TEST(DetectorAnswers, DetectAsCapturePrintsWhatTheCaptureRecords) {
    const auto film = posePath("hopper/turn.mp4");
    RunOptions options;
    options.logFaces = true;
    const auto result = ScenarioRunner::run(
        parse(R"({"checks": ["headRotationLeft"], "detector": "landmarks", "duration": 3,
            "camera": {"video": ")" +
              film + R"("}})"),
        options);
    const auto events = facesEvents(result);
    ASSERT_FALSE(events.empty());
    const auto lines = detect(film, true);
    ASSERT_GT(lines.size(), 60u);

    // The film starts with the capture's first frame.
    const double start = events.front()->fields["frameTime"];
    std::map<long, json> captured;  // by the film's frame
    for (const Event* event : events) {
        const double t = double(event->fields["frameTime"]) - start;
        for (const auto& face : event->fields["faces"]) captured[std::lround(t * 30)] = face;
    }
    EXPECT_EQ(captured.size(), lines.size());
    for (auto line : lines) {
        const long frame = line["frame"];
        EXPECT_NEAR(double(line["t"]), frame / 30.0, 1e-3);
        for (const char* key : {"file", "frame", "t"}) line.erase(key);
        EXPECT_EQ(line, captured[frame]) << "frame " << frame;
    }
}

// Read as the capture reads it, a film reads as a truly mirrored copy of it does, frame for frame:
// the same person seen in a mirror, so yaw and roll negated, the eyes each other's, in the
// camera's frame (the front camera in portrait lays the upright picture's x along its y). The
// detector is handed the same upright pictures either way, so only the rounding of the printed
// figures may differ.
TEST(DetectorAnswers, DetectAsCaptureReadsAFilmAsItsMirrorImageReads) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumora-detector-answers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* person : {"astronaut", "hopper", "baldman1", "baldman2"}) {
        SCOPED_TRACE(person);
        const auto film = posePath(std::string(person) + "/turn.mp4");
        const auto mirror = (folder / (std::string(person) + ".y4m")).string();
        writeMirrorImage(film, mirror);
        const auto asCapture = detect(film, true);
        std::map<long, json> mirrored;
        for (const auto& line : detect(mirror, false)) mirrored[line["frame"]] = line;

        int both = 0;
        for (const auto& line : asCapture) {
            const auto found = mirrored.find(line["frame"]);
            if (found == mirrored.end()) continue;
            const auto& other = found->second;
            ++both;
            SCOPED_TRACE(line.dump());
            EXPECT_LE(std::abs(double(line["yaw"]) + double(other["yaw"])), 0.1);
            EXPECT_LE(std::abs(double(line["roll"]) + double(other["roll"])), 0.1);
            for (auto [eye, its] : {std::pair{"leftEye", "rightEye"}, {"rightEye", "leftEye"}}) {
                EXPECT_LE(std::hypot(double(line[eye][0]) - double(other[its][1]),
                                     double(line[eye][1]) - double(other[its][0])),
                          0.1);
            }
        }
        EXPECT_GT(asCapture.size(), 65u);
        EXPECT_EQ(both, int(asCapture.size()));
        EXPECT_EQ(both, int(mirrored.size()));
    }
    std::filesystem::remove_all(folder);
}
