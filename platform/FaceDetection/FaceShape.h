#pragma once

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/FaceDetection/DetectedFace.h"
#include "platform/FaceDetection/HeadPose.h"
#include "platform/FaceDetection/LandmarkModel.h"

namespace platform {

// What a face's 68 points say about it: where its features are, how it is turned, whether it
// smiles and whether its eyes are open. The points are those of the upright frame (pixels, y
// down); `mirrored` says whether that frame is a mirror image, so that the person's left and
// right are told apart. Left and right are always the person's own.
class FaceShape {
  public:
    FaceShape(const LandmarkModel::Shape& points, bool mirrored);

    // The centre of the eye's contour.
    CGPoint leftEye() const;
    CGPoint rightEye() const;
    // The point of that kind (eyes: their centres; the nose's base; the mouth's corners and the
    // bottom of the lower lip).
    CGPoint landmark(LandmarkKind kind) const;

    // The head's pose in the upright frame as given (HeadPose::fit).
    const HeadPose& pose() const { return pose_; }
    // Degrees the head leans clockwise in the upright frame (0: eyes level).
    double roll() const;
    // Degrees the head is turned about its vertical axis: negative to the person's left, positive
    // to their right, as the head-rotation check reads it.
    double yaw() const;
    double smileLikelihood() const;
    double leftEyeOpenLikelihood() const;
    double rightEyeOpenLikelihood() const;

    // The measures the likelihoods come from, for calibration.
    // Mouth width over the distance between the eye centres.
    double mouthWidthRatio() const;
    // Gap between the inner lips over the distance between the eye centres.
    double lipGapRatio() const;
    // Height of the eye's contour over its width.
    double leftEyeAspectRatio() const;
    double rightEyeAspectRatio() const;

  private:
    CGPoint centre_(int first, int count) const;
    double eyeAspectRatio_(int first) const;
    double eyeDistance_() const;
    // The first point of the person's left eye (36 or 42) and right eye.
    int leftEyeFirst_() const { return mirrored_ ? 36 : 42; }
    int rightEyeFirst_() const { return mirrored_ ? 42 : 36; }

    LandmarkModel::Shape points_;
    bool mirrored_;
    HeadPose pose_;
};

}  // namespace platform
