/*
 * Exercises the scenario parser through two entry points: parse reads JSON text, and parseFile
 * reads a path and also resolves a video path against the file's folder. Each returns a result
 * that converts to false on failure and then carries a one-line error, which begins with the path
 * of the offending member. On success it converts to true and holds the scenario. Tests check
 * rejected inputs by message prefix, the bounds on size and count, the defaults and the members
 * read, and refused files. They also check name round trips and the separate warnings pass, which
 * runs on a scenario already parsed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/scenario/ScenarioDocument.h"
#include "host/scenario/ScenarioParser.h"

using namespace host;

namespace {

// A scenario with one keyframe holding the given faces.
std::string withFaces(const std::string& faces) {
    // The faces text is spliced in raw, so callers pass comma-joined face objects; withFaces("{}")
    // yields one keyframe at t 0 with a single empty face, which then fails on its missing
    // trackId.
    return R"({"checks": [], "timeline": [{"t": 0, "faces": [)" + faces + "]}]}";
}

// Builds count faces with trackIds 0 to count-1, all distinct, so a rejection can only come from
// the count; manyFaces(2) splices {"trackId": 0},{"trackId": 1}, and manyFaces(65) is one over the
// 64 faces a keyframe may hold.
std::string manyFaces(int count) {
    std::string faces;
    for (int i = 0; i < count; ++i)
        faces += std::string(i ? "," : "") + R"({"trackId": )" + std::to_string(i) + "}";
    return withFaces(faces);
}

}  // namespace

// Every malformed input must fail, and its message must begin with the member's path, written with
// dotted names and [index] for array elements, or with "scenario:" for problems of the whole text.
TEST(ScenarioParser, RejectsMalformedScenariosNamingThePlace) {
    // Two texts need care. The NUL case is built with an explicit length of 29: 14 for the first
    // object, a newline, the NUL and 13 for the second. The const char* constructor would stop at
    // the NUL. The nesting case puts 100 brackets inside expect to pass the 64-level limit. The
    // trackId overflow case matches only the words before the range.
    struct Case {
        std::string text;
        std::string message;  // the start of the message
    } cases[] = {
        {"", "scenario: not valid JSON at line 1, column 1: syntax error"},
        {R"({"checks": [],})", "scenario: not valid JSON at line 1, column 15: syntax error"},
        {"{\"checks\": [],\n  \"duration\": 1e400}",
         "scenario: not valid JSON at line 2, column 19: number overflow parsing '1e400'"},
        {"[]", "scenario: expected an object"},
        {"{}", "checks: missing"},
        {R"({"checks": [], "colour": 1})", "colour: unknown member"},
        {R"({"checks": [], "duration": 5, "duration": 6})",
         "duration: appears twice in one object"},
        {R"({"checks": [], "timeline": [{"t": 0, "faces": []}, {"t": 1, "t": 2}]})",
         "timeline[1].t: appears twice in one object"},
        {R"({"checks": "smileDetection"})", "checks: expected an array"},
        {R"({"checks": ["smileDetection", "smile"]})", R"(checks[1]: unknown check "smile")"},
        {R"({"checks": [1]})", "checks[0]: expected a string"},
        {R"({"checks": [], "detectionParameters": {"headAngleYRange": [-5, 5]}})",
         "detectionParameters.headAngleZRange: missing"},
        {R"({"checks": [], "detectionParameters": {"headAngleYRange": [5, -5],
             "headAngleZRange": [-5, 5], "leftEyeOpenProbabilityRange": [0, 1],
             "rightEyeOpenProbabilityRange": [0, 1], "smilingProbabilityRange": [0, 1]}})",
         "detectionParameters.headAngleYRange: lower bound above upper bound"},
        {R"({"checks": [], "detectionParameters": {"headAngleYRange": [1]}})",
         "detectionParameters.headAngleYRange: expected [lower, upper]"},
        {R"({"checks": [], "eyesCheck": "no"})", "eyesCheck: expected true or false"},
        {R"({"checks": [], "camera": {"fps": 0}})", "camera.fps: must be between 1 and 240"},
        {R"({"checks": [], "camera": {"width": 1280.5}})", "camera.width: expected an integer"},
        {R"({"checks": [], "camera": {"height": 9000}})",
         "camera.height: must be an integer from 16 to 4096"},
        {R"({"checks": [], "camera": {"fps": 241}})", "camera.fps: must be between 1 and 240"},
        {R"({"checks": [], "camera": {"width": 4096, "height": 4096}})",
         "camera: 4096 × 4096 pixels is larger than a camera's frame"},
        {R"({"checks": [], "camera": {"width": 3840, "height": 2160, "fps": 240}})",
         "camera.fps: 240 frames a second of 3840 × 2160 pixels is faster than a camera"},
        {R"({"checks": [], "camera": {"width": 1920, "height": 1080, "fps": 241}})",
         "camera.fps: must be between 1 and 240"},
        {R"({"checks": [], "camera": {"authorization": "maybe"}})",
         R"(camera.authorization: unknown authorization "maybe")"},
        {R"({"checks": [], "camera": {"zoom": 2}})", "camera.zoom: unknown member"},
        {R"({"checks": [], "camera": {"video": ""}})",
         "camera.video: expected the path of a video file"},
        {R"({"checks": [], "camera": {"video": 1}})", "camera.video: expected a string"},
        {R"({"checks": [], "camera": {"video": "a.mov\u0000.txt"}})",
         "camera.video: a path holds no NUL character"},
        {std::string("{\"checks\": []}\n\0{\"checks\": 1}", 29),
         "scenario: not valid JSON at line 2, column 0: a NUL byte after the value"},
        {R"({"checks": [], "detector": "dlib"})", R"(detector: unknown detector "dlib")"},
        {R"({"checks": [], "detector": "landmarks", "timeline": []})",
         R"(timeline: must be absent with "detector": "landmarks")"},
        {R"({"checks": [], "detectorLatency": -0.1})", "detectorLatency: must be between 0 and 10"},
        {R"({"checks": [], "duration": 600.5})", "duration: must be between 0 and 600"},
        {R"({"checks": [], "timeline": {}})", "timeline: expected an array"},
        {R"({"checks": [], "timeline": [{"t": 1, "faces": []}, {"t": 1, "error": true}]})",
         "timeline[1].t: must be after the previous keyframe's t (1)"},
        {R"({"checks": [], "timeline": [{"t": -1, "faces": []}]})",
         "timeline[0].t: must be at least 0"},
        {R"({"checks": [], "timeline": [{"t": 0}]})",
         R"(timeline[0]: expected "faces" or "error": true)"},
        {R"({"checks": [], "timeline": [{"t": 0, "error": false}]})",
         R"(timeline[0]: expected "faces" or "error": true)"},
        {R"({"checks": [], "timeline": [{"t": 0, "error": true, "faces": []}]})",
         "timeline[0]: an error keyframe holds no faces"},
        {withFaces(R"({"trackId": 3}, {"trackId": 3})"),
         "timeline[0].faces[1].trackId: appears twice in this keyframe"},
        {manyFaces(65), "timeline[0].faces: more than 64 faces"},
        {withFaces("{}"), "timeline[0].faces[0].trackId: missing"},
        {withFaces(R"({"trackId": 1.5})"), "timeline[0].faces[0].trackId: expected an integer"},
        {withFaces(R"({"trackId": 18446744073709551615})"),
         "timeline[0].faces[0].trackId: must be an integer from"},
        {withFaces(R"({"trackId": 1, "nose": [1, 2]})"),
         "timeline[0].faces[0].nose: unknown member"},
        {withFaces(R"({"trackId": 1, "leftEye": [1]})"),
         "timeline[0].faces[0].leftEye: expected [x, y]"},
        {withFaces(R"({"trackId": 1, "rightEye": ["1", 2]})"),
         "timeline[0].faces[0].rightEye: expected [x, y]"},
        {withFaces(R"({"trackId": 1, "leftEye": [1, 1e9]})"),
         "timeline[0].faces[0].leftEye[1]: must be between -100000 and 100000"},
        {withFaces(R"({"trackId": 1, "smile": 1.5})"),
         "timeline[0].faces[0].smile: must be between 0 and 1"},
        {withFaces(R"({"trackId": 1, "yaw": -200})"),
         "timeline[0].faces[0].yaw: must be between -180 and 180"},
        {withFaces(R"({"trackId": 1, "boundingBox": [0, 0, -1, 5]})"),
         "timeline[0].faces[0].boundingBox[2]: must be between 0 and 100000"},
        {R"({"checks": [], "actions": [{"t": 1, "do": "jump"}]})",
         R"(actions[0].do: unknown action "jump")"},
        {R"({"checks": [], "actions": [{"do": "close"}]})", "actions[0].t: missing"},
        {R"({"checks": [], "expect": )" + std::string(100, '[') + std::string(100, ']') + "}",
         "scenario: nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        auto result = ScenarioParser::parse(c.text);
        EXPECT_FALSE(result) << c.text;
        // rfind(c.message, 0) only tries a match starting at position 0, so it returns 0 exactly
        // when the error begins with the expected text; the search for '\n' keeps each message on
        // one line.
        EXPECT_EQ(result.error.rfind(c.message, 0), 0u) << result.error << "\n  for " << c.text;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    }
}

// Long keys, strings and values must not blow up the message: every error stays under 300 bytes,
// on one line, and dumps as a JSON string, which nlohmann::json refuses with an exception when the
// text is not valid UTF-8.
TEST(ScenarioParser, QuotesOnlyACutOfLongText) {
    // A million bytes make any cut visible. In the first case 31 characters precede the string's
    // text, which fills columns 32 to 1000031; the backslash sits at 1000032 and the q of the bad
    // escape at 1000033, the column the message names.
    const std::string longText(1000000, 'a');
    struct Case {
        std::string text;
        std::string message;  // the start of the message
    } cases[] = {
        // A bad escape at the end of a long string: the message shows its start and its end.
        {R"({"checks": [], "description": ")" + longText + R"(\q"})",
         "scenario: not valid JSON at line 1, column 1000033: syntax error"},
        {R"({"checks": [], ")" + longText + R"(": 1})", R"("aaaaaaaaaaaaaaaaaaaaaaaa…aaaaa)"},
        {R"({"checks": [")" + longText + R"("]})", R"(checks[0]: unknown check "aaaa)"},
        {R"({"checks": [], "a\nb": 1})", R"("a\nb": unknown member)"},
        // Bytes that are not UTF-8 are escaped, not echoed.
        {"{\"checks\": [], \"description\": \"\xff\xfe\"}",
         "scenario: not valid JSON at line 1, column 32: syntax error while parsing value - "
         "invalid string: ill-formed UTF-8 byte; last read: '\\\"\xef\xbf\xbd'"},
    };
    for (const auto& c : cases) {
        auto result = ScenarioParser::parse(c.text);
        EXPECT_FALSE(result);
        // Failure output is cut to 300 bytes so a wrong message does not print the million-byte
        // text.
        EXPECT_EQ(result.error.rfind(c.message, 0), 0u) << result.error.substr(0, 300);
        EXPECT_LT(result.error.size(), 300u) << result.error.substr(0, 300);
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error.substr(0, 300);
        EXPECT_NO_THROW(nlohmann::json(result.error).dump()) << "UTF-8 only";
    }
}

// A scenario's memory stays within a few times its text, however short the text of what it
// holds: its JSON values, keyframes, faces and actions are bounded, each up to its bound read.
TEST(ScenarioParser, BoundsWhatItHolds) {
    // `count` copies of `element` joined with commas, the first `first` when given.
    const auto repeated = [](std::size_t count, const std::string& element,
                             const std::string& first = "") {
        // The first copy is written before the loop, so a count of 0 would still give one element;
        // these cases only pass larger counts. Reserving count times the element plus a comma
        // avoids regrowth for the large texts built here.
        std::string text = first.empty() ? element : first;
        text.reserve(count * (element.size() + 1));
        for (std::size_t i = 1; i < count; ++i) text += "," + element;
        return text;
    };
    // Keyframes with increasing times, each with `faces` faces.
    const auto keyframes = [](std::size_t count, std::size_t faces) {
        // Keyframe i gets t = i, so times strictly increase as the parser requires, and every
        // keyframe repeats one face list with trackIds 0 to faces-1, distinct within the keyframe.
        std::string list, face;
        for (std::size_t i = 0; i < faces; ++i)
            face += std::string(i ? "," : "") + R"({"trackId": )" + std::to_string(i) + "}";
        for (std::size_t i = 0; i < count; ++i) {
            list += std::string(i ? "," : "") + R"({"t": )" + std::to_string(i) +
                    R"(, "faces": [)" + face + "]}";
        }
        return list;
    };
    // The bounds come from the parser's own constants, so each pair of cases checks that the value
    // at the bound is read and one past it is refused; the expected messages show 262144 values,
    // 262144 keyframes and 65536 actions.
    const std::size_t values = ScenarioDocument::kMaximumValues;
    const std::size_t perKeyframe = ScenarioParser::maximumFacesPerKeyframe;
    // With 64 faces a keyframe and 262144 in the timeline, 262144 / 64 = 4096 full keyframes reach
    // the timeline bound exactly; "a face more" then adds keyframe 4096 at t 1e6, after the last t
    // of 4095, holding one face.
    const std::size_t facesKeyframes = ScenarioParser::maximumTimelineFaces / perKeyframe;
    const std::string top = R"({"checks": [], )";
    // For "values", values - 4 empty objects plus the top object, the checks array, the expect
    // object and its absent list make exactly kMaximumValues, and values - 3 is one over; values
    // under an unknown member count too.
    const struct {
        std::string name, text;
        std::string message;  // empty: read
    } cases[] = {
        // The top object, "checks" and "expect" with its list are values too.
        {"values", top + R"("expect": {"absent": [)" + repeated(values - 4, "{}") + "]}}", ""},
        {"a value more", top + R"("expect": {"absent": [)" + repeated(values - 3, "{}") + "]}}",
         "expect.absent: holds more than 262144 values besides the elements of actions and "
         "timeline"},
        {"values of an unknown member", top + R"("extra": [)" + repeated(values, "{}") + "]}",
         "extra: holds more than 262144 values besides the elements of actions and timeline"},
        {"keyframes",
         top + R"("timeline": [)" + keyframes(ScenarioParser::maximumKeyframes, 0) + "]}", ""},
        {"a keyframe more",
         top + R"("timeline": [)" + keyframes(ScenarioParser::maximumKeyframes + 1, 0) + "]}",
         "timeline[262144]: more than 262144 keyframes"},
        {"faces", top + R"("timeline": [)" + keyframes(facesKeyframes, perKeyframe) + "]}", ""},
        {"a face more",
         top + R"("timeline": [)" + keyframes(facesKeyframes, perKeyframe) + "," +
             R"({"t": 1e6, "faces": [{"trackId": 1}]}]})",
         "timeline[4096].faces: more than 262144 faces in the timeline"},
        {"actions",
         top + R"("actions": [)" +
             repeated(ScenarioParser::maximumActions, R"({"t": 1, "do": "close"})") + "]}",
         ""},
        {"an action more",
         top + R"("actions": [)" +
             repeated(ScenarioParser::maximumActions + 1, R"({"t": 1, "do": "close"})") + "]}",
         "actions[65536]: more than 65536 actions"},
    };
    // SCOPED_TRACE labels any failure with the case name; comparing the whole error against an
    // empty message also asserts that the bounded cases were accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ScenarioParser::parse(c.text);
        EXPECT_EQ(result.error, c.message);
    }
}

// Cameras at each limit are accepted: 4096 × 2160 in both orientations at 60 frames a second, the
// fastest rate at 1920 × 1080, and the smallest size at one frame a second. std::to_string writes
// fps as a decimal such as 60.000000, still a JSON number.
TEST(ScenarioParser, AcceptsCamerasUpToTheirLimits) {
    struct Case {
        int width, height;
        double fps;
    } cases[] = {{4096, 2160, 60}, {1920, 1080, 240}, {2160, 4096, 60}, {16, 16, 1}};
    for (const auto& c : cases) {
        auto result = ScenarioParser::parse(
            R"({"checks": [], "duration": 600, "camera": {"width": )" + std::to_string(c.width) +
            R"(, "height": )" + std::to_string(c.height) + R"(, "fps": )" + std::to_string(c.fps) +
            "}}");
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.scenario->camera.width, c.width);
        EXPECT_EQ(result.scenario->camera.fps, c.fps);
    }
}

// A scenario holding only checks and one bare face shows the defaults the parser fills for the
// absent members of the scenario, its camera and the face.
TEST(ScenarioParser, FillsDefaults) {
    auto result = ScenarioParser::parse(R"({"checks": [],
        "timeline": [{"t": 0.5, "faces": [{"trackId": 4}]}]})");
    ASSERT_TRUE(result) << result.error;
    const Scenario& s = *result.scenario;
    EXPECT_TRUE(s.checks.empty());
    EXPECT_FALSE(s.detectionParameters);
    EXPECT_TRUE(s.eyesCheck);
    EXPECT_EQ(s.camera.authorization, CameraAuthorization::authorized);
    EXPECT_EQ(s.camera.answerAfter, 1.0);
    EXPECT_EQ(s.camera.fps, 30);
    EXPECT_EQ(s.camera.width, 1280);
    EXPECT_EQ(s.camera.height, 720);
    // sizeGiven stays false when neither width nor height is written, although width and height
    // then hold 1280 and 720.
    EXPECT_FALSE(s.camera.sizeGiven);
    EXPECT_EQ(s.camera.video, "");
    EXPECT_EQ(s.detector, DetectorKind::recorded);
    EXPECT_EQ(s.detectorLatency, 0.02);
    EXPECT_EQ(s.duration, 30);
    EXPECT_TRUE(s.actions.empty());
    EXPECT_FALSE(s.expect);
    ASSERT_EQ(s.timeline.size(), 1u);
    // at(0) throws instead of reading past the end if the keyframe came back without faces.
    const ScenarioFace& face = s.timeline[0].faces.at(0);
    EXPECT_EQ(face.trackId, 4);
    EXPECT_FALSE(face.leftEye || face.rightEye || face.boundingBox);
    EXPECT_EQ(face.yaw, 0);
    EXPECT_EQ(face.roll, 0);
    EXPECT_EQ(face.smile, 0);
    EXPECT_EQ(face.leftEyeOpen, 1);
    EXPECT_EQ(face.rightEyeOpen, 1);
}

// Sets members to values other than their defaults, so each expectation below can only pass if
// that member was actually read.
TEST(ScenarioParser, ReadsEveryMember) {
    auto result = ScenarioParser::parse(R"({
        "description": "a smile, then a left turn",
        "checks": ["smileDetection", "headRotationLeft", "headRotationRight", "headRotationRandom"],
        "detectionParameters": {"headAngleYRange": [-6, 6], "headAngleZRange": [-4, 4],
            "leftEyeOpenProbabilityRange": [0.5, 1], "rightEyeOpenProbabilityRange": [0.6, 1],
            "smilingProbabilityRange": [0.7, 1]},
        "eyesCheck": false,
        "camera": {"authorization": "refuse", "answerAfter": 2.5, "fps": 15, "width": 640,
                   "height": 480},
        "detectorLatency": 0,
        "duration": 12.5,
        "timeline": [
            {"t": 0, "faces": [{"trackId": -2, "leftEye": [1, 2], "rightEye": [3, 4], "yaw": -30,
                                "roll": 2, "smile": 0.9, "leftEyeOpen": 0.1, "rightEyeOpen": 0.2,
                                "boundingBox": [5, 6, 7, 8]}]},
            {"t": 1.5, "error": true}],
        "actions": [{"t": 3, "do": "foreground"}, {"t": 1, "do": "close"},
                    {"t": 3, "do": "background"}, {"t": 2, "do": "settingsAlertOK"}],
        "expect": {"exit": 0, "events": ["finished"]}
    })");
    ASSERT_TRUE(result) << result.error;
    const Scenario& s = *result.scenario;
    EXPECT_EQ(s.description, "a smile, then a left turn");
    using C = lumora::LivenessChecks;
    EXPECT_EQ(s.checks, (std::vector<C>{C::smileDetection, C::headRotationLeft,
                                        C::headRotationRight, C::headRotationRandom}));
    ASSERT_TRUE(s.detectionParameters);
    EXPECT_EQ(s.detectionParameters->headAngleYRange, (lumora::ClosedRange{-6, 6}));
    EXPECT_EQ(s.detectionParameters->rightEyeOpenProbabilityRange, (lumora::ClosedRange{0.6f, 1}));
    EXPECT_EQ(s.detectionParameters->smilingProbabilityRange, (lumora::ClosedRange{0.7f, 1}));
    EXPECT_FALSE(s.eyesCheck);
    EXPECT_EQ(s.camera.authorization, CameraAuthorization::refuse);
    EXPECT_EQ(s.camera.answerAfter, 2.5);
    EXPECT_EQ(s.camera.fps, 15);
    EXPECT_EQ(s.camera.width, 640);
    EXPECT_EQ(s.camera.height, 480);
    // Writing width and height sets sizeGiven, unlike the defaults test.
    EXPECT_TRUE(s.camera.sizeGiven);
    EXPECT_EQ(s.detectorLatency, 0);
    EXPECT_EQ(s.duration, 12.5);
    ASSERT_EQ(s.timeline.size(), 2u);
    const ScenarioFace& face = s.timeline[0].faces.at(0);
    EXPECT_EQ(face.trackId, -2);
    EXPECT_EQ(face.leftEye, (platform::LandmarkPoint{1, 2}));
    EXPECT_EQ(face.rightEye, (platform::LandmarkPoint{3, 4}));
    EXPECT_EQ(face.boundingBox, (platform::CGRect(5, 6, 7, 8)));
    EXPECT_EQ(face.yaw, -30);
    EXPECT_EQ(face.roll, 2);
    EXPECT_EQ(face.smile, 0.9);
    EXPECT_EQ(face.leftEyeOpen, 0.1);
    EXPECT_EQ(face.rightEyeOpen, 0.2);
    EXPECT_TRUE(s.timeline[1].error);
    EXPECT_EQ(s.timeline[1].t, 1.5);
    // Actions come in time order; those at one instant keep the file's order.
    std::vector<std::string_view> actions;
    // The file lists foreground at 3, close at 1, background at 3 and settingsAlertOK at 2;
    // ordered by time with ties kept in file order this gives close, settingsAlertOK, foreground,
    // background.
    for (const auto& action : s.actions) actions.push_back(rawValue(action.kind));
    EXPECT_EQ(actions, (std::vector<std::string_view>{"close", "settingsAlertOK", "foreground",
                                                      "background"}));
    // expect is kept as the JSON value written and compared whole.
    EXPECT_EQ(s.expect, (nlohmann::json{{"exit", 0}, {"events", {"finished"}}}));
}

// Devices and FIFOs may never end or answer, and a file's size bounds the memory it takes.
TEST(ScenarioParser, ReportsAFileThatCannotBeReadWithTheReason) {
    // The process id in the folder name keeps concurrent runs of the test from sharing files.
    auto folder = std::filesystem::temp_directory_path() /
                  ("lumora-parser-unreadable-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto fifo = (folder / "fifo.json").string();
    // A FIFO with no writer makes a reader wait, so this case expects a refusal as not a regular
    // file rather than a read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto large = (folder / "large.json").string();
    std::ofstream(large) << "{}";
    // Resizing past the bound makes a sparse file, so the size check is reached without writing 64
    // MiB of data; the file holds "{}" followed by zero bytes.
    std::filesystem::resize_file(large, ScenarioParser::maximumFileSize + 1);  // sparse
    // Each expected message is the path, then a reason in parentheses: the system's message for a
    // missing file, and the parser's own wording for a folder, a device, a FIFO and an oversized
    // file.
    std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/scenario.json",
         "/nonexistent/scenario.json: cannot be read (No such file or directory)"},
        {"/", "/: cannot be read (a folder, not a file)"},
        {"/dev/zero", "/dev/zero: cannot be read (not a regular file)"},
        {fifo, fifo + ": cannot be read (not a regular file)"},
        {large, large + ": cannot be read (larger than the 64 MiB a scenario file may have)"},
    };
    for (const auto& [path, message] : cases) {
        auto result = ScenarioParser::parseFile(path);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, message);
    }
    // Removes the FIFO and the sparse file together with their folder.
    std::filesystem::remove_all(folder);
}

// A video's path is taken from the scenario file's folder, wherever the program runs.
TEST(ScenarioParser, ReadsAFilmedCameraAndTheLandmarkDetector) {
    // %s is replaced with each case's path as written before the text is saved.
    const char* text = R"({"checks": [], "camera": {"video": "%s"}, "detector": "landmarks"})";
    auto folder = std::filesystem::temp_directory_path() /
                  ("lumora-parser-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "deep" / "inner");
    // A scenario in a linked folder: its ".." is the real folder's parent.
    std::filesystem::create_directory_symlink(folder / "deep" / "inner", folder / "link");
    // canonical resolves every symbolic link, including any in the temporary folder's own path, so
    // expected paths reached through ".." are built from the real folder.
    const auto real = std::filesystem::canonical(folder);
    // The cases trace the rules. A relative path without ".." is joined to the folder as given,
    // and an absolute path stays. "../films/a.mov" resolves from the real folder's parent. From
    // deep/inner, "../../x/../a.mov" climbs two levels to the real folder and keeps "x/../a.mov"
    // as written. From link, ".." leads to deep, the parent of the linked folder.
    struct Case {
        std::string written, read;
        std::filesystem::path at;  // the scenario's folder
    } cases[] = {
        {"films/a.mov", (folder / "films/a.mov").string(), folder},
        {"/v/b.mov", "/v/b.mov", folder},
        {"../films/a.mov", (real.parent_path() / "films/a.mov").string(), folder},
        {"../../x/../a.mov", (real / "x/../a.mov").string(), folder / "deep" / "inner"},
        {"../a.mov", (real / "deep" / "a.mov").string(), folder / "link"},
    };
    for (const auto& c : cases) {
        std::string scenario = text;
        // Replaces the two characters of the placeholder with the path as the case writes it.
        scenario.replace(scenario.find("%s"), 2, c.written);
        auto path = (c.at / "s.json").string();
        std::ofstream(path) << scenario;
        auto fromFile = ScenarioParser::parseFile(path);
        ASSERT_TRUE(fromFile) << fromFile.error;
        EXPECT_EQ(fromFile.scenario->camera.video, c.read);
        EXPECT_EQ(fromFile.scenario->detector, DetectorKind::landmarks);
        EXPECT_EQ(ScenarioParser::parse(scenario).scenario->camera.video, c.written)
            << "text without a file keeps the path as written";
    }
    std::filesystem::remove_all(folder);
}

// Each name maps to its case and back, through both the FromRawValue lookup and rawValue, for
// actions, camera authorizations and detectors.
TEST(ScenarioParser, NamesMatchTheirCases) {
    using A = ScenarioActionKind;
    std::pair<A, std::string_view> actions[] = {
        {A::close, "close"},
        {A::settingsAlertOK, "settingsAlertOK"},
        {A::settingsAlertSettings, "settingsAlertSettings"},
        {A::hostAlertOn, "hostAlertOn"},
        {A::hostAlertOff, "hostAlertOff"},
        {A::eyesCheckOff, "eyesCheckOff"},
        {A::eyesCheckOn, "eyesCheckOn"},
        {A::background, "background"},
        {A::foreground, "foreground"},
    };
    for (auto [kind, name] : actions) {
        EXPECT_EQ(scenarioActionKindFromRawValue(name), kind) << name;
        EXPECT_EQ(rawValue(kind), name);
    }
    using C = CameraAuthorization;
    std::pair<C, std::string_view> authorizations[] = {
        {C::authorized, "authorized"}, {C::denied, "denied"}, {C::restricted, "restricted"},
        {C::grant, "grant"},           {C::refuse, "refuse"},
    };
    for (auto [authorization, name] : authorizations) {
        EXPECT_EQ(cameraAuthorizationFromRawValue(name), authorization) << name;
        EXPECT_EQ(rawValue(authorization), name);
    }
    for (auto [detector, name] : {std::pair{DetectorKind::recorded, "recorded"},
                                  std::pair{DetectorKind::landmarks, "landmarks"}}) {
        EXPECT_EQ(detectorKindFromRawValue(name), detector) << name;
        EXPECT_EQ(rawValue(detector), name);
    }
    // Names are matched exactly: the capitalised form of a check name yields an empty result.
    EXPECT_FALSE(livenessChecksFromRawValue("SmileDetection"));
}

// Positions are the camera's landscape picture's: an upright face has its eyes at one x, the left
// eye at the smaller y. Eyes placed otherwise are read, and the first such face is warned of.
TEST(ScenarioParser, WarnsOfEyesThatMakeNoUprightFace) {
    // The upright face has both eyes at x 640 with the left eye at the smaller y, 295 against 425.
    // A face with one eye only draws no warning, and neither do eyes off one x with a stated roll.
    // With two faces, only the sideways second face is warned of.
    const std::string upright = R"({"trackId": 1, "leftEye": [640, 295], "rightEye": [640, 425]})";
    struct Case {
        std::string faces;
        std::string warning;  // empty: none
    } cases[] = {
        {upright, ""},
        {R"({"trackId": 1, "leftEye": [700, 295], "rightEye": [640, 425], "roll": 25})", ""},
        {R"({"trackId": 1, "leftEye": [640, 295]})", ""},
        {upright + R"(, {"trackId": 2, "leftEye": [560, 360], "rightEye": [720, 360]})",
         "timeline[0].faces[1]: leftEye [560, 360] and rightEye [720, 360] make no upright face: "
         "the face lies on its side (in the camera's landscape picture an upright face has its "
         "eyes at one x, leftEye at the smaller y)"},
        {R"({"trackId": 1, "leftEye": [640, 425], "rightEye": [640, 295]})",
         "timeline[0].faces[0]: leftEye [640, 425] and rightEye [640, 295] make no upright face: "
         "the face is upside down"},
        {R"({"trackId": 1, "leftEye": [640, 360], "rightEye": [640, 360]})",
         "timeline[0].faces[0]: leftEye [640, 360] and rightEye [640, 360] make no upright face: "
         "both eyes at one point"},
    };
    // warnings runs on the parsed scenario, apart from parse, which accepts every case here; a
    // warning is checked by prefix, since the message may go on past the shown text.
    for (const auto& c : cases) {
        auto parsed = ScenarioParser::parse(withFaces(c.faces));
        ASSERT_TRUE(parsed) << parsed.error;
        if (c.warning.empty()) {
            EXPECT_TRUE(ScenarioParser::warnings(*parsed.scenario).empty()) << c.faces;
        } else {
            // ASSERT stops the case before [0] is read when the count is not one.
            ASSERT_EQ(ScenarioParser::warnings(*parsed.scenario).size(), 1u) << c.faces;
            EXPECT_EQ(ScenarioParser::warnings(*parsed.scenario)[0].rfind(c.warning, 0), 0u)
                << ScenarioParser::warnings(*parsed.scenario)[0];
        }
    }
}
