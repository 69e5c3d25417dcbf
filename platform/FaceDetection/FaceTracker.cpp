#include "platform/FaceDetection/FaceTracker.h"

#include <algorithm>

namespace platform {

double FaceTracker::overlap(const CGRect& a, const CGRect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    if (!(width > 0 && height > 0)) return 0;
    const double shared = width * height;
    return shared / (a.width() * a.height() + b.width() * b.height() - shared);
}

std::vector<std::int64_t> FaceTracker::assign(const std::vector<CGRect>& boxes) {
    std::vector<std::int64_t> ids(boxes.size(), 0);
    std::vector<bool> continued(tracks_.size(), false);
    // Best overlaps first, so two faces near one track do not take it in frame order.
    struct Pair {
        double overlap;
        std::size_t face, track;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 0; f < boxes.size(); ++f) {
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            const double o = overlap(boxes[f], tracks_[t].box);
            if (o >= kMinimumOverlap) pairs.push_back({o, f, t});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.overlap > b.overlap; });
    for (const auto& pair : pairs) {
        if (ids[pair.face] || continued[pair.track]) continue;
        ids[pair.face] = tracks_[pair.track].id;
        continued[pair.track] = true;
        tracks_[pair.track].box = boxes[pair.face];
        tracks_[pair.track].missed = 0;
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (!continued[t]) ++tracks_[t].missed;
    }
    std::erase_if(tracks_, [](const Track& track) { return track.missed > kGraceFrames; });
    for (std::size_t f = 0; f < boxes.size(); ++f) {
        if (ids[f]) continue;
        ids[f] = nextId_++;
        tracks_.push_back({ids[f], boxes[f]});
    }
    return ids;
}

}  // namespace platform
