#pragma once

#include <array>
#include <cstddef>

namespace platform {

// A generic head in 3D: where the landmarks that keep their place on the skull as the head turns
// (brows, nose bridge, tip and base, eye corners; not the jaw's outline, which slides along the
// cheek, nor the mouth or eyelids, which move) lie on an average face looking at the camera.
// Units: the distance between the outer eye corners; x towards the picture's right (the person's
// left), y down, z away from the camera; the origin is the points' centroid. Symmetric about x = 0.
class HeadModel {
  public:
    struct Point {
        int index;  // in the 68-point scheme
        double x, y, z;
    };

    static constexpr std::size_t kPointCount = 23;
    static const std::array<Point, kPointCount>& points();
};

}  // namespace platform
