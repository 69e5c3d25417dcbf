/*
 * Derives eye distance, eye midpoint and a crop box from a face's right-eye and left-eye
 * landmarks. All three go through the same eyes helper, so each is absent exactly when either
 * landmark is missing.
 */
#include "lumora/Utilities/FaceGeometry.h"

#include <cmath>
#include <utility>

namespace lumora {

using namespace platform;

namespace {

// The right-eye and left-eye locations, when both were found.
std::optional<std::pair<LandmarkPoint, LandmarkPoint>> eyes(const DetectedFace& face) {
    auto right = face.landmark(LandmarkKind::rightEye);
    auto left = face.landmark(LandmarkKind::leftEye);
    if (!right || !left) return std::nullopt;
    return std::pair{right->location, left->location};
}

}  // namespace

std::optional<CGFloat> getEyesDistance(const DetectedFace& face) {
    auto points = eyes(face);
    if (!points) return std::nullopt;
    const auto& [r, l] = *points;
    // hypot: huge coordinates give a finite distance where squaring would overflow.
    return std::hypot(r.x - l.x, r.y - l.y);
}

std::optional<CGPoint> getEyesMiddlePoint(const DetectedFace& face) {
    auto points = eyes(face);
    if (!points) return std::nullopt;
    const auto& [r, l] = *points;
    return CGPoint{(r.x + l.x) / 2, (r.y + l.y) / 2};
}

std::optional<CGRect> getFaceBoundingBoxForCropping(const DetectedFace& face) {
    auto distance = getEyesDistance(face);
    auto middle = getEyesMiddlePoint(face);
    if (!distance || !middle) return std::nullopt;
    // Example: eyes 30 apart give w = 120 and h = 160; the origin then lies 64 below the midpoint
    // in x (80 less a 16 shift) and 60 below it in y.
    const CGFloat w = *distance / 0.25;
    const CGFloat h = w / 0.75;
    return CGRect(middle->x + 0.1 * h - h / 2, middle->y - w / 2, w, h);
}

}  // namespace lumora
