#pragma once

#include "platform/FaceDetection/LandmarkModel.h"

namespace platform {

// How a head is turned, from its 68 points: the generic head (HeadModel) turned, scaled and moved
// to lie on them as closely as it can (least squares, weak perspective: the head's depth is small
// beside its distance from the camera). The angles are those of the picture as given, y down: a
// mirrored picture gives the mirror image's pose.
class HeadPose {
  public:
    // The pose of the face whose points (pixels) are given.
    static HeadPose fit(const LandmarkModel::Shape& points);

    // Degrees about the head's vertical axis, positive when the nose turns towards the picture's
    // left; about its ear-to-ear axis, positive when it looks down; and in the picture's plane,
    // positive clockwise (the angle of the line through the ears, as the picture shows it).
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
    // Pixels per model unit (the outer eye corners' distance).
    double scale = 0;
    // The points' root mean square distance from the fitted model, in model units: about 0.01 for
    // a face fitted well, more when the points do not lie on a head.
    double residual = 0;
};

}  // namespace platform
