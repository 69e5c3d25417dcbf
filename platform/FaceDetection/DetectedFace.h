#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

enum class LandmarkKind { leftEye, rightEye, mouthLeft, mouthRight, mouthBottom, noseBase };

// A point in the pixel coordinates in which the detector reports the frame's faces.
struct LandmarkPoint {
    double x = 0;
    double y = 0;
    bool operator==(const LandmarkPoint&) const = default;
};

struct FaceLandmark {
    LandmarkKind type;
    LandmarkPoint location;
};

// One face as the face detector reports it for one frame.
class DetectedFace {
  public:
    CGRect boundingBox;        // image pixels
    std::int64_t trackId = 0;  // the same while the same face stays in view
    double yaw = 0;            // degrees
    double roll = 0;           // degrees
    double smileLikelihood = 0;
    double leftEyeOpenLikelihood = 0;
    double rightEyeOpenLikelihood = 0;
    std::vector<FaceLandmark> landmarks;

    // The landmark of that kind, when the detector found one.
    std::optional<FaceLandmark> landmark(LandmarkKind kind) const {
        for (const auto& landmark : landmarks) {
            if (landmark.type == kind) return landmark;
        }
        return std::nullopt;
    }
};

using DetectedFaceRef = std::shared_ptr<const DetectedFace>;

}  // namespace platform
