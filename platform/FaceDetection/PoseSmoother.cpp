/*
 * Blends each followed face's new yaw and roll into its last steadied value, and keeps state only
 * for the tracking identifiers in the latest answer.
 */
#include "platform/FaceDetection/PoseSmoother.h"

#include <algorithm>
#include <cmath>

namespace platform {

double PoseSmoother::next(double last, double reading) {
    const double gap = reading - last;
    // For example, last 10 and reading 12 give a gap of 2 and a share of 0.15 + 0.85 × 0.25 =
    // 0.3625, so the result is 10.725.
    const double share =
        kStillShare + (1 - kStillShare) * std::min(1.0, std::abs(gap) / kFollowGap);
    return last + share * gap;
}

void PoseSmoother::steady(const std::vector<std::shared_ptr<DetectedFace>>& faces) {
    std::map<std::int64_t, Pose> now;
    for (const auto& face : faces) {
        if (const auto last = poses_.find(face->trackId); last != poses_.end()) {
            face->yaw = next(last->second.yaw, face->yaw);
            face->roll = next(last->second.roll, face->roll);
        }
        now[face->trackId] = {face->yaw, face->roll};
    }
    // Identifiers missing from this answer are dropped here, so a face that returns later starts
    // again from its own reading.
    poses_ = std::move(now);
}

}  // namespace platform
