#pragma once

#include <cstdint>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// Gives the faces of successive frames their tracking identifiers: a face keeps the identifier of
// the face whose box its own box overlaps in the previous frames, and gets a new one otherwise. A
// face missed for up to half a second keeps its identifier when it is found again near where it
// was last seen, as a head turned too far for a moment and back is the same person.
class FaceTracker {
  public:
    // The identifiers of `boxes`, one frame's faces in order, shown at `time` (seconds), and the
    // frame's step forward.
    std::vector<std::int64_t> assign(const std::vector<CGRect>& boxes, double time = 0);

    // The area `a` and `b` share over the area of both together (0 when apart).
    static double overlap(const CGRect& a, const CGRect& b);
    // Whether a face last seen at `seenAt` and missed in the `missed` frames since is still
    // within the grace below at `time`.
    static bool withinGrace(double seenAt, int missed, double time);
    // Whether `time` lies within `seconds` of `seenAt`, or, when the frames carry no times that
    // move on, whether `frames` frames since are within that many at 30 frames a second.
    static bool within(double seconds, double seenAt, int frames, double time);

    // How long a face may be missed and still keep its identifier: seconds by the frames' times,
    // or frames in a row when the frames carry no times that move on (30 a second).
    static constexpr double kGraceSeconds = 0.5;
    static constexpr int kGraceFrames = 15;
    // The least overlap (shared area over the area of both together) that continues a track.
    static constexpr double kMinimumOverlap = 0.25;
    // A missed face found again with its box's centre within this share of the side of the box it
    // was last seen in, and of a size within this factor of it, is found near where it was: a
    // face turned back from a far turn is found in a box that has moved and changed size.
    static constexpr double kNearShare = 0.5;
    static constexpr double kNearGrowth = 1.5;

  private:
    struct Track {
        std::int64_t id;
        CGRect box;
        double seenAt = 0;
        int missed = 0;
    };
    // Whether `box` may continue `track`, and how well (higher is better).
    static double match_(const CGRect& box, const Track& track);

    std::vector<Track> tracks_;
    std::int64_t nextId_ = 1;
};

}  // namespace platform
