/*
 * Constructors for the check list and the face measurement ranges; each stores its arguments as
 * given, without checking order, duplicates or bounds.
 */
#include "lumora/Model/Parameters.h"

namespace lumora {

// Builds a new vector from the range, so later changes to the caller's list do not reach these
// parameters.
LivenessParameters::LivenessParameters(const std::vector<LivenessChecks>& liveness)
    : livenessChecks(liveness.begin(), liveness.end()) {}

FaceDetectionParameters::FaceDetectionParameters(ClosedRange headAngleYRange,
                                                 ClosedRange headAngleZRange,
                                                 ClosedRange leftEyeOpenProbabilityRange,
                                                 ClosedRange rightEyeOpenProbabilityRange,
                                                 ClosedRange smilingProbabilityRange)
    : headAngleYRange(headAngleYRange),
      headAngleZRange(headAngleZRange),
      leftEyeOpenProbabilityRange(leftEyeOpenProbabilityRange),
      rightEyeOpenProbabilityRange(rightEyeOpenProbabilityRange),
      smilingProbabilityRange(smilingProbabilityRange) {}

}  // namespace lumora
