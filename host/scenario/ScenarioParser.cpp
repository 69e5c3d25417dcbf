/*
 * Turns a scenario file's JSON text into a Scenario and rejects the first thing out of place with
 * a message that names its path, such as "timeline[2].faces[0].yaw: must be between -180 and 180".
 * ScenarioDocument reads the text and passes each element of "timeline" and "actions" to a handler
 * as soon as it is read; the handler checks the element and appends it to the Scenario.
 * readScenario then walks the rest of the top object through Node, which pairs a value with its
 * path and throws Rejection at the first fault. parse turns Rejection and other exceptions into
 * the result's message. parseFile also bounds the file's size and resolves the video path against
 * the file's folder.
 */
#include "host/scenario/ScenarioParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include "host/scenario/ScenarioDocument.h"
#include "platform/Foundation/FloatConversion.h"
#include "platform/Foundation/RegularFile.h"

namespace host {
namespace {

using nlohmann::json;

// Infinity as a default bound of number() means no bound; failBounds_ compares against it to
// choose the message's wording.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Positions and sizes beyond this many pixels mean nothing for a camera of at most 4096 pixels;
// bounding them keeps interpolation and drawing far from overflow.
constexpr double kMaximumCoordinate = 100000;

// Thrown inside the parser only; parse() turns it into the result's message.
struct Rejection {
    // Already starts with the path it concerns, or with "scenario" at the top.
    std::string message;
};

// Uses the stream's default six significant digits, so 0.1234567 prints as 0.123457 and 1e7 as
// 1e+07.
std::string format(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// A JSON value with the path that names it in messages ("timeline[2].faces[0].leftEye").
class Node {
  public:
    // Holds a reference: the JSON value must outlive the Node and every Node made from its members
    // or elements.
    Node(const json& value, std::string path) : value_(value), path_(std::move(path)) {}

    // An empty path stands for the top object and is shown as "scenario".
    [[noreturn]] void fail(const std::string& message) const {
        throw Rejection{(path_.empty() ? std::string("scenario") : path_) + ": " + message};
    }

    // Checks that this is an object whose members are all among `known`.
    void object(std::initializer_list<std::string_view> known) const {
        if (!value_.is_object()) fail("expected an object");
        // The JSON object keeps its members sorted by name, so when several are unknown, the first
        // in name order is reported.
        for (const auto& item : value_.items()) {
            if (std::find(known.begin(), known.end(), item.key()) == known.end()) {
                member_(item.key(), item.value()).fail("unknown member");
            }
        }
    }

    std::optional<Node> member(const std::string& name) const {
        auto found = value_.find(name);
        if (found == value_.end()) return std::nullopt;
        return member_(name, *found);
    }

    Node required(const std::string& name) const {
        auto found = member(name);
        // The path names the absent member, as in "timeline[3].t: missing".
        if (!found) member_(name, value_).fail("missing");
        return *found;
    }

    std::vector<Node> elements() const {
        if (!value_.is_array()) fail("expected an array");
        return elements_();
    }

    // An array of `count` numbers, written as `shape` in the message when it is not.
    std::vector<Node> tuple(std::size_t count, std::string_view shape) const {
        // The shape and the kind of every element are checked before any element's own bounds, so
        // [1, "a"] gets "expected [x, y]".
        bool numbers = value_.is_array() && value_.size() == count &&
                       std::all_of(value_.begin(), value_.end(),
                                   [](const json& element) { return element.is_number(); });
        if (!numbers) fail("expected " + std::string(shape));
        return elements_();
    }

    double number(double lowest = -kInfinity, double highest = kInfinity) const {
        if (!value_.is_number()) fail("expected a number");
        // An integer is converted to double here; the bounds then apply to the converted value.
        double value = value_.get<double>();
        // Checked before the bounds because every comparison with NaN is false, so a NaN would
        // pass them.
        if (!std::isfinite(value)) fail("expected a finite number");
        if (value < lowest || value > highest) failBounds_(lowest, highest);
        return value;
    }

    std::int64_t integer(std::int64_t lowest, std::int64_t highest) const {
        if (!value_.is_number_integer()) fail("expected an integer");
        constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
        // An unsigned value above the int64 maximum cannot be converted. It is clamped and
        // flagged, so it gets the range message instead of wrapping to a negative number.
        bool tooLarge =
            value_.is_number_unsigned() && value_.get<std::uint64_t>() > std::uint64_t(kLargest);
        std::int64_t value = tooLarge ? kLargest : value_.get<std::int64_t>();
        if (tooLarge || value < lowest || value > highest) {
            fail("must be an integer from " + std::to_string(lowest) + " to " +
                 std::to_string(highest));
        }
        return value;
    }

    bool boolean() const {
        if (!value_.is_boolean()) fail("expected true or false");
        return value_.get<bool>();
    }

    std::string string() const {
        if (!value_.is_string()) fail("expected a string");
        return value_.get<std::string>();
    }

    // A string naming a case of `Enum`.
    template <typename Enum>
    Enum name(std::optional<Enum> (*fromRawValue)(std::string_view), std::string_view what) const {
        std::string text = string();
        auto found = fromRawValue(text);
        // quote cuts the text to kQuoted bytes, so a megabyte-long unknown name is not echoed
        // whole.
        if (!found) fail("unknown " + std::string(what) + " " + ScenarioDocument::quote(text));
        return *found;
    }

    const json& value() const { return value_; }

  private:
    Node member_(const std::string& name, const json& value) const {
        return Node(value, ScenarioDocument::memberPath(path_, name));
    }

    std::vector<Node> elements_() const {
        std::vector<Node> nodes;
        for (std::size_t i = 0; i < value_.size(); ++i) {
            nodes.emplace_back(value_[i], ScenarioDocument::elementPath(path_, i));
        }
        return nodes;
    }

    [[noreturn]] void failBounds_(double lowest, double highest) const {
        // Because fail never returns, only the first matching wording is used: at most, at least,
        // or between.
        if (lowest == -kInfinity) fail("must be at most " + format(highest));
        if (highest == kInfinity) fail("must be at least " + format(lowest));
        fail("must be between " + format(lowest) + " and " + format(highest));
    }

    const json& value_;
    std::string path_;
};

platform::LandmarkPoint point(const Node& node) {
    // Each coordinate stays within ±kMaximumCoordinate.
    auto xy = node.tuple(2, "[x, y]");
    return {xy[0].number(-kMaximumCoordinate, kMaximumCoordinate),
            xy[1].number(-kMaximumCoordinate, kMaximumCoordinate)};
}

platform::CGRect box(const Node& node) {
    // Width and height cannot be negative; position may.
    auto xywh = node.tuple(4, "[x, y, w, h]");
    return {xywh[0].number(-kMaximumCoordinate, kMaximumCoordinate),
            xywh[1].number(-kMaximumCoordinate, kMaximumCoordinate),
            xywh[2].number(0, kMaximumCoordinate), xywh[3].number(0, kMaximumCoordinate)};
}

lumora::ClosedRange range(const Node& node) {
    auto bounds = node.tuple(2, "[lower, upper]");
    // Each bound may be any finite double before saturatingFloat converts it; the order check
    // below compares the converted values.
    lumora::ClosedRange range{platform::saturatingFloat(bounds[0].number()),
                              platform::saturatingFloat(bounds[1].number())};
    if (range.lowerBound > range.upperBound) node.fail("lower bound above upper bound");
    return range;
}

// Reads the optional member `name` with `read` into `target`.
template <typename T, typename Read>
void optionalMember(const Node& node, const std::string& name, T& target, Read read) {
    // An absent member leaves target untouched, so the defaults in Scenario.h hold.
    if (auto member = node.member(name)) target = read(*member);
}

lumora::FaceDetectionParameters detectionParameters(const Node& node) {
    node.object({"headAngleYRange", "headAngleZRange", "leftEyeOpenProbabilityRange",
                 "rightEyeOpenProbabilityRange", "smilingProbabilityRange"});
    // Once detectionParameters is written, all five ranges must be present.
    return {range(node.required("headAngleYRange")), range(node.required("headAngleZRange")),
            range(node.required("leftEyeOpenProbabilityRange")),
            range(node.required("rightEyeOpenProbabilityRange")),
            range(node.required("smilingProbabilityRange"))};
}

void checkCameraLimits(const Node& node, const ScenarioCamera& camera) {
    // The check applies to the combined size and rate, including defaults. A size written alone
    // can fail against the default fps.
    auto fault = ScenarioParser::beyondCameraLimits(camera.width, camera.height, camera.fps);
    if (!fault) return;
    auto fps = node.member("fps");
    (fault->rate && fps ? *fps : node).fail(fault->message);
}

ScenarioCamera camera(const Node& node) {
    node.object({"authorization", "answerAfter", "fps", "width", "height", "video"});
    ScenarioCamera camera;
    optionalMember(node, "authorization", camera.authorization, [](const Node& n) {
        return n.name(&cameraAuthorizationFromRawValue, "authorization");
    });
    optionalMember(node, "answerAfter", camera.answerAfter,
                   [](const Node& n) { return n.number(0, ScenarioParser::maximumDuration); });
    optionalMember(node, "fps", camera.fps,
                   [](const Node& n) { return n.number(1, ScenarioParser::maximumFrameRate); });
    auto side = [](const Node& n) {
        return int(n.integer(ScenarioParser::minimumCameraSide, ScenarioParser::maximumCameraSide));
    };
    optionalMember(node, "width", camera.width, side);
    optionalMember(node, "height", camera.height, side);
    // Set when either side is written, even when it equals the default.
    camera.sizeGiven = node.member("width") || node.member("height");
    optionalMember(node, "video", camera.video, [](const Node& n) {
        auto path = n.string();
        if (path.empty()) n.fail("expected the path of a video file");
        // The system would read the path up to it, another file than the one written.
        if (path.find('\0') != std::string::npos) n.fail("a path holds no NUL character");
        return path;
    });
    checkCameraLimits(node, camera);
    return camera;
}

ScenarioFace face(const Node& node) {
    node.object({"trackId", "leftEye", "rightEye", "yaw", "roll", "smile", "leftEyeOpen",
                 "rightEyeOpen", "boundingBox"});
    ScenarioFace face;
    // Required; any int64 is accepted, and uniqueness is checked per keyframe.
    face.trackId = node.required("trackId").integer(std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max());
    optionalMember(node, "leftEye", face.leftEye, point);
    optionalMember(node, "rightEye", face.rightEye, point);
    auto angle = [](const Node& n) { return n.number(-180, 180); };
    optionalMember(node, "yaw", face.yaw, angle);
    optionalMember(node, "roll", face.roll, angle);
    auto probability = [](const Node& n) { return n.number(0, 1); };
    optionalMember(node, "smile", face.smile, probability);
    optionalMember(node, "leftEyeOpen", face.leftEyeOpen, probability);
    optionalMember(node, "rightEyeOpen", face.rightEyeOpen, probability);
    optionalMember(node, "boundingBox", face.boundingBox, box);
    return face;
}

Keyframe keyframe(const Node& node) {
    node.object({"t", "faces", "error"});
    Keyframe keyframe;
    // At least zero with no upper bound; ordering is checked when the keyframe is appended.
    keyframe.t = node.required("t").number(0);
    auto error = node.member("error");
    auto faces = node.member("faces");
    // "error": false behaves like an absent error, so faces are then required. A non-boolean error
    // is rejected.
    keyframe.error = error && error->boolean();
    if (keyframe.error && faces) node.fail("an error keyframe holds no faces");
    if (keyframe.error) return keyframe;
    if (!faces) node.fail("expected \"faces\" or \"error\": true");
    auto elements = faces->elements();
    // The count is checked before any face is parsed.
    if (elements.size() > ScenarioParser::maximumFacesPerKeyframe) {
        faces->fail("more than " + std::to_string(ScenarioParser::maximumFacesPerKeyframe) +
                    " faces");
    }
    std::set<std::int64_t> trackIds;
    for (const auto& element : elements) {
        keyframe.faces.push_back(face(element));
        // The message points at the second face's trackId, as in "timeline[0].faces[1].trackId:
        // appears twice in this keyframe".
        if (!trackIds.insert(keyframe.faces.back().trackId).second) {
            element.required("trackId").fail("appears twice in this keyframe");
        }
    }
    return keyframe;
}

// Appends the keyframe `node` to `keyframes`, whose times must increase, counting its faces in
// `faces`.
void appendKeyframe(const Node& node, std::vector<Keyframe>& keyframes, std::size_t& faces) {
    // Checked before appending, so the keyframe past the limit is refused; comparing for equality
    // works because the list grows by one each call.
    if (keyframes.size() == ScenarioParser::maximumKeyframes) {
        node.fail("more than " + std::to_string(ScenarioParser::maximumKeyframes) + " keyframes");
    }
    keyframes.push_back(keyframe(node));
    // The face count runs across the whole timeline, carried by the handler from one element to
    // the next.
    faces += keyframes.back().faces.size();
    if (faces > ScenarioParser::maximumTimelineFaces) {
        node.required("faces").fail("more than " +
                                    std::to_string(ScenarioParser::maximumTimelineFaces) +
                                    " faces in the timeline");
    }
    // Times must be strictly increasing: t 1.0 then 1.0 gives "timeline[1].t: must be after the
    // previous keyframe's t (1)". The keyframe is already pushed, but the throw ends the whole
    // parse.
    if (keyframes.size() > 1 && keyframes.back().t <= keyframes[keyframes.size() - 2].t) {
        node.required("t").fail("must be after the previous keyframe's t (" +
                                format(keyframes[keyframes.size() - 2].t) + ")");
    }
}

void appendAction(const Node& node, std::vector<ScenarioAction>& actions) {
    if (actions.size() == ScenarioParser::maximumActions) {
        node.fail("more than " + std::to_string(ScenarioParser::maximumActions) + " actions");
    }
    node.object({"t", "do"});
    // A braced list is evaluated left to right, so a bad t is reported before a bad "do".
    actions.push_back({node.required("t").number(0),
                       node.required("do").name(&scenarioActionKindFromRawValue, "action")});
}

// The long arrays of a scenario, read element by element as the text is read.
ScenarioDocument::Streams streams(Scenario& scenario) {
    // Paths are built from the array's name, since only members of the top object are streamed.
    auto element = [](std::string_view array, std::size_t index, const json& value) {
        return Node(value, ScenarioDocument::elementPath(std::string(array), index));
    };
    // Both handlers write into the captured scenario, which must outlive the reading. The face
    // counter lives inside the timeline handler and starts at zero for each parse.
    return {{"timeline",
             [&scenario, element, faces = std::size_t(0)](const json& value,
                                                          std::size_t index) mutable {
                 appendKeyframe(element("timeline", index, value), scenario.timeline, faces);
             }},
            {"actions", [&scenario, element](const json& value, std::size_t index) {
                 appendAction(element("actions", index, value), scenario.actions);
             }}};
}

// The rest of the scenario, from its top object (whose streamed arrays are left empty).
void readScenario(const Node& root, Scenario& scenario) {
    // Runs after the reading, so scenario.timeline and scenario.actions are already filled.
    root.object({"description", "checks", "detectionParameters", "eyesCheck", "camera", "detector",
                 "detectorLatency", "duration", "timeline", "actions", "expect"});
    optionalMember(root, "description", scenario.description,
                   [](const Node& n) { return n.string(); });
    // "checks" is required; an empty array passes, and repeated names are not refused here.
    for (const auto& element : root.required("checks").elements()) {
        scenario.checks.push_back(element.name(&livenessChecksFromRawValue, "check"));
    }
    optionalMember(root, "detectionParameters", scenario.detectionParameters, detectionParameters);
    optionalMember(root, "eyesCheck", scenario.eyesCheck,
                   [](const Node& n) { return n.boolean(); });
    optionalMember(root, "camera", scenario.camera, camera);
    optionalMember(root, "detector", scenario.detector,
                   [](const Node& n) { return n.name(&detectorKindFromRawValue, "detector"); });
    // The landmark detector finds the faces in the pictures; recorded faces would go unread.
    if (scenario.detector == DetectorKind::landmarks && root.member("timeline")) {
        root.required("timeline").fail("must be absent with \"detector\": \"landmarks\"");
    }
    optionalMember(root, "detectorLatency", scenario.detectorLatency,
                   [](const Node& n) { return n.number(0, 10); });
    optionalMember(root, "duration", scenario.duration,
                   [](const Node& n) { return n.number(0, ScenarioParser::maximumDuration); });
    for (const char* streamed : {"timeline", "actions"}) {
        // Only arrays are streamed, so a value such as "timeline": 5 stays in the document
        // unchecked; this call rejects it with "expected an array".
        if (auto member = root.member(streamed)) member->elements();  // an array, or rejected
    }
    // A stable sort keeps actions at one instant in file order.
    std::stable_sort(scenario.actions.begin(), scenario.actions.end(),
                     [](const auto& a, const auto& b) { return a.t < b.t; });
    // Copied as written; its contents are not checked here.
    optionalMember(root, "expect", scenario.expect, [](const Node& n) { return n.value(); });
}

std::string tooLarge() {
    // The shift by 20 truncates to whole MiB.
    return "larger than the " + std::to_string(ScenarioParser::maximumFileSize >> 20) +
           " MiB a scenario file may have";
}

}  // namespace

// Frames as real cameras deliver them: 4K at up to 60 frames a second, 1080p at up to 240.
std::optional<ScenarioParser::CameraLimitFault> ScenarioParser::beyondCameraLimits(int width,
                                                                                   int height,
                                                                                   double fps) {
    std::string size = std::to_string(width) + " × " + std::to_string(height);
    // The shorter side bounds the minimum and the longer side the maximum, so orientation does not
    // matter.
    if (std::min(width, height) < minimumCameraSide ||
        std::max(width, height) > maximumCameraSide) {
        return CameraLimitFault{
            size + " pixels is not a camera's frame (each side 16 to 4096 pixels)", false};
    }
    // The product is taken in double so that two int sides cannot overflow.
    if (double(width) * height > maximumCameraPixels) {
        return CameraLimitFault{
            size + " pixels is larger than a camera's frame (at most 4096 × 2160 pixels)", false};
    }
    // Only this fault sets rate to true, which lets checkCameraLimits point at fps.
    if (fps > maximumFrameRate || double(width) * height * fps > maximumPixelRate) {
        return CameraLimitFault{format(fps) + " frames a second of " + size +
                                    " pixels is faster than a camera delivers (at most 4096 × "
                                    "2160 pixels at 60, 1920 × 1080 at 240 frames a second)",
                                true};
    }
    return std::nullopt;
}

// Eyes side by side in x make a face on its side; the left eye below the right one, a face upside
// down. Only the first is named: a timeline often repeats a face for many keyframes.
std::vector<std::string> ScenarioParser::warnings(const Scenario& scenario) {
    // Returns at most one warning, for the first face that fails the test.
    for (std::size_t k = 0; k < scenario.timeline.size(); ++k) {
        const auto& faces = scenario.timeline[k].faces;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const auto& left = faces[i].leftEye;
            const auto& right = faces[i].rightEye;
            if (!left || !right) continue;
            // With left (100, 200) and right (110, 300), across is 100 and along is 10, so the
            // face is upright and skipped. With right at (300, 210) instead, across is 10 and
            // along is 200: a face on its side.
            const double across = right->y - left->y, along = std::fabs(right->x - left->x);
            if (across > 0 && along <= across) continue;
            const std::string where = ScenarioDocument::elementPath(
                ScenarioDocument::elementPath("timeline", k) + ".faces", i);
            return {where + ": leftEye [" + format(left->x) + ", " + format(left->y) +
                    "] and rightEye [" + format(right->x) + ", " + format(right->y) +
                    "] make no upright face: " +
                    (along > std::fabs(across) ? "the face lies on its side"
                     : across < 0              ? "the face is upside down"
                                               : "both eyes at one point") +
                    " (in the camera's landscape picture an upright face has its eyes at one x, "
                    "leftEye at the smaller y)"};
        }
    }
    return {};
}

ScenarioParseResult ScenarioParser::parse(std::string_view text) {
    try {
        Scenario scenario;
        std::string error;
        // A Rejection thrown by a streamed element's handler leaves read and reaches the catch
        // below.
        auto value = ScenarioDocument::read(text, error, streams(scenario));
        // Messages from read already carry their own prefix or path.
        if (!value) return {std::nullopt, error};
        readScenario(Node(*value, ""), scenario);
        return {std::move(scenario), {}};
    } catch (const Rejection& rejection) {
        return {std::nullopt, rejection.message};
    } catch (const std::exception& error) {
        // Any other std::exception, including one from the reader, gets the "scenario: " prefix.
        return {std::nullopt, std::string("scenario: ") + error.what()};
    }
}

namespace {

// `relative` taken from `folder`, named plainly: the ".." it starts with climb from the folder's
// real path (the folder may be a link, whose ".." is not the folder beside it), so that a message
// names "/home/me/lumora/media/x.mov", not "examples/../media/x.mov"; the rest stays as written.
std::string fromFolder(const std::filesystem::path& folder, const std::filesystem::path& relative) {
    // Returned as is when nothing needs climbing or the folder cannot be resolved.
    const auto written = (folder / relative).string();
    // Only a leading ".." is resolved; an absolute relative path has already replaced the folder
    // in the line above.
    if (relative.empty() || *relative.begin() != "..") return written;
    std::error_code error;
    // An empty folder, for a scenario named without a directory, resolves as the current
    // directory.
    auto base = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    if (error) return written;
    std::filesystem::path rest;
    for (const auto& part : relative) {
        // Only the leading ".." parts climb. With a folder that resolves to /a/b/examples and
        // "../media/x.mov", base becomes /a/b and rest becomes media/x.mov. A later ".." stays in
        // rest.
        if (part == ".." && rest.empty()) {
            base = base.parent_path();
        } else {
            rest /= part;
        }
    }
    return (base / rest).string();
}

}  // namespace

ScenarioParseResult ScenarioParser::parseFile(const std::string& path) {
    auto failure = [&path](const std::string& why) {
        return ScenarioParseResult{std::nullopt, path + ": cannot be read (" + why + ")"};
    };
    platform::RegularFile file(path);
    std::string text;
    // The size limit is enforced while reading, so an oversized file is refused without being held
    // whole.
    switch (file.readWhole(maximumFileSize, text)) {
        case platform::RegularFile::Whole::tooLarge:
            return failure(tooLarge());
        case platform::RegularFile::Whole::unreadable:
            return failure(file.fault());
        case platform::RegularFile::Whole::read:
            break;
    }
    auto result = parse(text);
    // A video's path is relative to the scenario file's folder, wherever the program runs.
    if (result && !result.scenario->camera.video.empty()) {
        auto& video = result.scenario->camera.video;
        // A bare file name has an empty parent path, which fromFolder treats as the current
        // directory.
        video = fromFolder(std::filesystem::path(path).parent_path(), video);
    }
    return result;
}

}  // namespace host
