#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/FaceDetection/DetectedFace.h"

namespace platform {

// Steadies the yaw and roll of followed faces over successive answers. The landmarks a still
// face's pose is fitted to move with the pixels from frame to frame (1° to 2° of yaw), so a
// reading near the face's last value is mostly noise and moves it only part of the way; one
// kFollowGap or more away is a real turn and is taken whole, so that a quick turn reads its full
// angle at once, and a slow one lags by a degree or two only while it moves. Each tracking
// identifier has its own state; a face that is new, or was missing from the last answer, starts
// from its own reading.
class PoseSmoother {
  public:
    // Replaces the yaw and roll of `faces` (one answer's, with their tracking identifiers) by
    // their steadied values.
    void steady(const std::vector<std::shared_ptr<DetectedFace>>& faces);

    // The share of the step to a new reading that is taken when it equals the last one.
    static constexpr double kStillShare = 0.15;
    // Degrees from the last value at and beyond which a reading is taken whole; the share grows
    // in proportion below it.
    static constexpr double kFollowGap = 8;

    // The value that follows `last` given a new `reading`.
    static double next(double last, double reading);

  private:
    struct Pose {
        double yaw = 0;
        double roll = 0;
    };
    std::map<std::int64_t, Pose> poses_;
};

}  // namespace platform
