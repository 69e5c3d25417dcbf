#include "platform/FaceDetection/FaceShape.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double distance(CGPoint a, CGPoint b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// `value` placed on a ramp from `zero` (0) to `one` (1), clamped.
double ramp(double value, double zero, double one) {
    return std::clamp((value - zero) / (one - zero), 0.0, 1.0);
}

// Point numbers of the 68-point scheme, on the picture as seen (not mirrored): the nose's base is
// 33, the mouth's outer corners 48 (picture's left) and 54, the lower lip's bottom 57, the inner
// lips' middles 62 (upper) and 66.
enum Point {
    noseBase = 33,
    mouthFirst = 48,
    mouthLast = 54,
    lowerLipBottom = 57,
    innerUpperLip = 62,
    innerLowerLip = 66
};

}  // namespace

FaceShape::FaceShape(const LandmarkModel::Shape& points, bool mirrored)
    : points_(points), mirrored_(mirrored), pose_(HeadPose::fit(points)) {}

CGPoint FaceShape::centre_(int first, int count) const {
    CGPoint sum;
    for (int i = first; i < first + count; ++i) {
        sum.x += points_[i].x;
        sum.y += points_[i].y;
    }
    return {sum.x / count, sum.y / count};
}

CGPoint FaceShape::leftEye() const {
    return centre_(leftEyeFirst_(), 6);
}

CGPoint FaceShape::rightEye() const {
    return centre_(rightEyeFirst_(), 6);
}

CGPoint FaceShape::landmark(LandmarkKind kind) const {
    switch (kind) {
        case LandmarkKind::leftEye:
            return leftEye();
        case LandmarkKind::rightEye:
            return rightEye();
        case LandmarkKind::mouthLeft:
            return points_[mirrored_ ? mouthFirst : mouthLast];
        case LandmarkKind::mouthRight:
            return points_[mirrored_ ? mouthLast : mouthFirst];
        case LandmarkKind::mouthBottom:
            return points_[lowerLipBottom];
        case LandmarkKind::noseBase:
            return points_[noseBase];
    }
    return {};
}

double FaceShape::eyeDistance_() const {
    return distance(centre_(36, 6), centre_(42, 6));
}

double FaceShape::roll() const {
    return pose_.roll;
}

double FaceShape::yaw() const {
    // The predictor draws a face turned far as turned less than it is (its points are drawn
    // towards a face looking ahead): on renders of people turned by known angles, three of four
    // read 3 to 9° short at 40–45°. Stretching the yaw by 5 % at 45° (1 % at 20°) keeps every
    // one of them within 35–45° at 40°, and leaves the smaller turns as they were.
    const double stretched = pose_.yaw * (1 + 0.05 * (pose_.yaw / 45) * (pose_.yaw / 45));
    // A head turned to the person's left brings the nose towards the picture's right, unless the
    // picture is a mirror image; that turn reads negative.
    return mirrored_ ? -stretched : stretched;
}

double FaceShape::mouthWidthRatio() const {
    const double eyes = eyeDistance_();
    return eyes > 0 ? distance(points_[mouthFirst], points_[mouthLast]) / eyes : 0;
}

double FaceShape::lipGapRatio() const {
    const double eyes = eyeDistance_();
    return eyes > 0 ? distance(points_[innerUpperLip], points_[innerLowerLip]) / eyes : 0;
}

double FaceShape::smileLikelihood() const {
    // A smile widens the mouth and usually parts the lips. Calibrated on dlib's example photos of
    // five people (docs/landmark-detector.md): relaxed neutral faces reach about 0.94,
    // broad grins 1.06 and more. The predictor, taught mostly on faces that look ahead, draws the
    // mouth of a turned face too wide (a neutral face turned 30° measured up to 1.02, as much as a
    // smile; the naval officer, a third of a phone's frame wide, 1.05 read turned 17°), so a face
    // turned beyond 10° must measure more, by 0.006 a degree. The bald men, read with this,
    // stay below 0.4 to 45° and the smiling astronaut reads 1 to 15°.
    const double turned = 0.006 * std::max(0.0, std::abs(yaw()) - 10);
    return ramp(mouthWidthRatio() + 0.5 * lipGapRatio(), 0.85 + turned, 1.05 + turned);
}

double FaceShape::eyeAspectRatio_(int first) const {
    const auto& p = points_;
    const double width = distance(p[first], p[first + 3]);
    if (!(width > 0)) return 0;
    return (distance(p[first + 1], p[first + 5]) + distance(p[first + 2], p[first + 4])) /
           (2 * width);
}

double FaceShape::leftEyeAspectRatio() const {
    return eyeAspectRatio_(leftEyeFirst_());
}

double FaceShape::rightEyeAspectRatio() const {
    return eyeAspectRatio_(rightEyeFirst_());
}

// Open eyes measure 0.15 and more (squinting in a grin) and closed ones about 0.12.
double FaceShape::leftEyeOpenLikelihood() const {
    return ramp(leftEyeAspectRatio(), 0.12, 0.17);
}

double FaceShape::rightEyeOpenLikelihood() const {
    return ramp(rightEyeAspectRatio(), 0.12, 0.17);
}

}  // namespace platform
