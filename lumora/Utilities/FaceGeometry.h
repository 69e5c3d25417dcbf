#pragma once

#include <optional>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/FaceDetection/DetectedFace.h"

namespace lumora {

// Geometry of a detected face's eyes, in the detector's pixel coordinates. Each result is absent
// when the detector found no right-eye or no left-eye landmark.

// The distance between the two eye locations.
std::optional<platform::CGFloat> getEyesDistance(const platform::DetectedFace& face);

// The point halfway between the two eye locations.
std::optional<platform::CGPoint> getEyesMiddlePoint(const platform::DetectedFace& face);

// The box used to check and crop the face: four eye distances by sixteen thirds of one. The origin
// is in the camera bitmap's axes for a box that extends its height along x (centred a tenth of the
// height beyond the eye midpoint) and its width along y (centred on the midpoint); readers take the
// height as the extent along x and the width as the extent along y.
std::optional<platform::CGRect> getFaceBoundingBoxForCropping(const platform::DetectedFace& face);

}  // namespace lumora
