#pragma once

#include <cstdint>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// Gives the faces of successive frames their tracking identifiers: a face keeps the identifier of
// the face whose box its own box overlaps in the previous frames, and gets a new one otherwise. A
// face missed for a few frames keeps its identifier when it is found again near where it was.
class FaceTracker {
  public:
    // The identifiers of `boxes`, one frame's faces in order, and the frame's step forward.
    std::vector<std::int64_t> assign(const std::vector<CGRect>& boxes);

    // The area `a` and `b` share over the area of both together (0 when apart).
    static double overlap(const CGRect& a, const CGRect& b);

    // How many frames in a row a face may be missed and still keep its identifier.
    static constexpr int kGraceFrames = 5;
    // The least overlap (shared area over the area of both together) that continues a track.
    static constexpr double kMinimumOverlap = 0.25;

  private:
    struct Track {
        std::int64_t id;
        CGRect box;
        int missed = 0;
    };
    std::vector<Track> tracks_;
    std::int64_t nextId_ = 1;
};

}  // namespace platform
