#pragma once

#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/FaceDetection/GrayPlane.h"

namespace platform {

// dlib's HOG frontal-face detector (frontal faces, and faces turned or tilted up to about 40°).
// It finds faces whose box is about 75 pixels or more. Not safe to share between threads: each
// user makes its own.
class HogFaceFinder {
  public:
    HogFaceFinder();
    ~HogFaceFinder();
    HogFaceFinder(const HogFaceFinder&) = delete;
    HogFaceFinder& operator=(const HogFaceFinder&) = delete;

    // The boxes of the faces in `plane` (plane pixels), best first. A `threshold` below 0 (dlib's
    // own) also gives weaker matches: faces turned further, and more that are no face.
    std::vector<CGRect> find(const GrayPlane& plane, double threshold = 0);

    // The smallest box side it finds, in pixels.
    static constexpr double kSmallestFace = 75;

  private:
    struct Detector;
    std::unique_ptr<Detector> detector_;
};

}  // namespace platform
