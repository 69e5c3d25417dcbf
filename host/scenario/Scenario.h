#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/Model/Parameters.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/FaceDetection/DetectedFace.h"

// The scenario a host run plays, as plain data. Every time is in seconds since the host presented
// the capture screen; every position is in camera-bitmap pixels.
namespace host {

// How the camera permission stands when the capture starts: already settled, or asked and then
// granted or refused by the user.
enum class CameraAuthorization { authorized, denied, restricted, grant, refuse };

// Which face detector answers: the recorded faces of the timeline, or the landmark detector on the
// frames' pixels.
enum class DetectorKind { recorded, landmarks };

// What the user, the host or the platform does at an instant.
enum class ScenarioActionKind {
    close,
    settingsAlertOK,
    settingsAlertSettings,
    hostAlertOn,
    hostAlertOff,
    eyesCheckOff,
    eyesCheckOn,
    background,
    foreground,
};

// The case names of the checks, as the scenario writes them.
std::string_view rawValue(lumora::LivenessChecks check);
std::string_view rawValue(CameraAuthorization authorization);
std::string_view rawValue(ScenarioActionKind kind);
std::string_view rawValue(DetectorKind kind);
std::optional<lumora::LivenessChecks> livenessChecksFromRawValue(std::string_view text);
std::optional<CameraAuthorization> cameraAuthorizationFromRawValue(std::string_view text);
std::optional<ScenarioActionKind> scenarioActionKindFromRawValue(std::string_view text);
std::optional<DetectorKind> detectorKindFromRawValue(std::string_view text);

struct ScenarioCamera {
    CameraAuthorization authorization = CameraAuthorization::authorized;
    double answerAfter = 1.0;  // after the question is asked, for grant and refuse
    double fps = 30;           // frame k is captured at the session's start + k / fps
    int width = 1280;
    int height = 720;
    bool sizeGiven = false;  // width or height written: otherwise a film keeps its own size
    // What the camera films instead of the drawn scene: a video file, or a webcam (a V4L2 device,
    // on the real runtime). At most one is set.
    std::string video;
    std::string webcam;
};

// One face of a keyframe. Absent eyes stay absent; an absent box is derived from the eyes.
struct ScenarioFace {
    std::int64_t trackId = 0;
    std::optional<platform::LandmarkPoint> leftEye;
    std::optional<platform::LandmarkPoint> rightEye;
    double yaw = 0;   // degrees
    double roll = 0;  // degrees
    double smile = 0;
    double leftEyeOpen = 1;
    double rightEyeOpen = 1;
    std::optional<platform::CGRect> boundingBox;
};

// From `t` until the next keyframe the detector answers with these faces, or with an error.
struct Keyframe {
    double t = 0;
    bool error = false;
    std::vector<ScenarioFace> faces;
};

struct ScenarioAction {
    double t = 0;
    ScenarioActionKind kind = ScenarioActionKind::close;
};

struct Scenario {
    std::string description;
    std::vector<lumora::LivenessChecks> checks;
    std::optional<lumora::FaceDetectionParameters> detectionParameters;  // each lower ≤ upper
    bool eyesCheck = true;
    ScenarioCamera camera;
    DetectorKind detector = DetectorKind::recorded;
    double detectorLatency = 0.02;         // between a frame's submission and its answer
    double duration = 30;                  // the run ends then when the host was not called back
    std::vector<Keyframe> timeline;        // t strictly increasing
    std::vector<ScenarioAction> actions;   // in time order; those at one instant in file order
    std::optional<nlohmann::json> expect;  // what the run must produce; checked outside the run
};

}  // namespace host
