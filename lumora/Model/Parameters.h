#pragma once

#include <vector>

#include "lumora/Model/ClosedRange.h"

namespace lumora {

// A check the host may request; the screen builds one test per requested check.
enum class LivenessChecks {
    smileDetection,
    headRotationLeft,
    headRotationRight,
    headRotationRandom,
};

// The checks to run, in order. Duplicates each become their own test; an empty list leaves only
// the final take-photo check.
struct LivenessParameters {
    LivenessParameters(const std::vector<LivenessChecks>& liveness);

    std::vector<LivenessChecks> livenessChecks;

    bool operator==(const LivenessParameters&) const = default;
};

// The ranges of face measurements the checks are judged against. Of these only the smiling range
// (the smile test) and the upper bounds of the yaw and roll ranges (the photo's quality score) are
// read; the eye ranges are kept for the host.
struct FaceDetectionParameters {
    FaceDetectionParameters(ClosedRange headAngleYRange, ClosedRange headAngleZRange,
                            ClosedRange leftEyeOpenProbabilityRange,
                            ClosedRange rightEyeOpenProbabilityRange,
                            ClosedRange smilingProbabilityRange);

    ClosedRange headAngleYRange;               // yaw, degrees
    ClosedRange headAngleZRange;               // roll, degrees
    ClosedRange leftEyeOpenProbabilityRange;   // 0 to 1
    ClosedRange rightEyeOpenProbabilityRange;  // 0 to 1
    ClosedRange smilingProbabilityRange;       // 0 to 1

    bool operator==(const FaceDetectionParameters&) const = default;
};

}  // namespace lumora
