/*
 * Turns a detected face into the JSON object that the run's lines print. Positions are rounded to
 * one decimal, angles to two and likelihoods to three. The frame's orientation decides only the
 * sign of roll.
 */
#include "host/run/FaceReading.h"

#include <cmath>

namespace host {

namespace {

// A landmark's location as [x, y] to one decimal, or null when the detector gave none of that
// kind, so both eye keys always print.
Json point(const platform::DetectedFace& face, platform::LandmarkKind kind) {
    const auto found = face.landmark(kind);
    if (!found) return nullptr;
    return {FaceReading::rounded(found->location.x, 1), FaceReading::rounded(found->location.y, 1)};
}

}  // namespace

// Scales up, rounds half away from zero, then scales back: rounded(3.14159, 2) is round(314.159) /
// 100, which is 3.14.
double FaceReading::rounded(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

Json FaceReading::of(const platform::DetectedFace& face,
                     platform::UIImage::Orientation orientation) {
    // The detector measures roll clockwise in the frame turned upright; a lean to the person's
    // right looks clockwise only in a mirror image.
    const bool mirrored = platform::UIImage::uprightTurn(orientation).flipFirst;
    const auto& box = face.boundingBox;
    return {{"trackId", face.trackId},
            {"box",
             {rounded(box.minX(), 1), rounded(box.minY(), 1), rounded(box.width(), 1),
              rounded(box.height(), 1)}},
            {"leftEye", point(face, platform::LandmarkKind::leftEye)},
            {"rightEye", point(face, platform::LandmarkKind::rightEye)},
            {"yaw", rounded(face.yaw, 2)},
            {"roll", rounded(mirrored ? face.roll : 0.0 - face.roll, 2)},
            {"smile", rounded(face.smileLikelihood, 3)},
            {"leftEyeOpen", rounded(face.leftEyeOpenLikelihood, 3)},
            {"rightEyeOpen", rounded(face.rightEyeOpenLikelihood, 3)}};
}

}  // namespace host
