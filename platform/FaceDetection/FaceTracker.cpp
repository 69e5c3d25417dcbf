/*
 * Assigns identifiers greedily by score. Every face–track pair that `match_` accepts is scored,
 * sorted best first, and taken when neither side is used yet. Tracks left unmatched count a miss
 * and are dropped once past the grace, and unmatched faces start tracks with fresh identifiers.
 * `tracks_` and `nextId_` persist across calls, so frames must be assigned in order.
 */
#include "platform/FaceDetection/FaceTracker.h"

#include <algorithm>
#include <cmath>

namespace platform {

double FaceTracker::overlap(const CGRect& a, const CGRect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    if (!(width > 0 && height > 0)) return 0;
    const double shared = width * height;
    // Example: two 10×10 boxes offset 5 in x share 50, over 100 + 100 − 50 = 150, giving 1/3,
    // which continues a track.
    return shared / (a.width() * a.height() + b.width() * b.height() - shared);
}

double FaceTracker::match_(const CGRect& box, const Track& track) {
    const double o = overlap(box, track.box);
    if (o >= kMinimumOverlap) return o;
    // A track seen in the previous frame continues only by overlap; only missed tracks get the
    // nearness test.
    if (!track.missed) return -1;
    const double side = std::max(track.box.width(), track.box.height());
    const double boxSide = std::max(box.width(), box.height());
    const double moved = std::hypot(box.midX() - track.box.midX(), box.midY() - track.box.midY());
    const bool near = moved <= kNearShare * side && boxSide <= kNearGrowth * side &&
                      side <= kNearGrowth * boxSide;
    // A near box may score 0; that is still accepted, but it ranks below every overlapping pair.
    return near ? o : -1;
}

bool FaceTracker::withinGrace(double seenAt, int missed, double time) {
    return within(kGraceSeconds, seenAt, missed, time);
}

bool FaceTracker::within(double seconds, double seenAt, int frames, double time) {
    if (time > seenAt) return time - seenAt <= seconds;
    // When times do not move past `seenAt` (all left at 0, say), frames decide: lround(0.5 × 15 /
    // 0.5) = 15.
    return frames <= std::lround(seconds * kGraceFrames / kGraceSeconds);
}

std::vector<std::int64_t> FaceTracker::assign(const std::vector<CGRect>& boxes, double time) {
    std::vector<std::int64_t> ids(boxes.size(), 0);
    std::vector<bool> continued(tracks_.size(), false);
    // Best matches first, so two faces near one track do not take it in frame order.
    struct Pair {
        double score;
        std::size_t face, track;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 0; f < boxes.size(); ++f) {
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            const double score = match_(boxes[f], tracks_[t]);
            if (score >= 0) pairs.push_back({score, f, t});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.score > b.score; });
    for (const auto& pair : pairs) {
        // An identifier of 0 marks a face not yet assigned; `nextId_` starts at 1, so no real
        // identifier is 0.
        if (ids[pair.face] || continued[pair.track]) continue;
        ids[pair.face] = tracks_[pair.track].id;
        continued[pair.track] = true;
        // Continuing a track resets its miss count and last-seen time.
        tracks_[pair.track] = {tracks_[pair.track].id, boxes[pair.face], time, 0};
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        if (!continued[t]) ++tracks_[t].missed;
    }
    std::erase_if(tracks_, [&](const Track& track) {
        return !withinGrace(track.seenAt, track.missed, time);
    });
    // New tracks are added after the misses are counted and the pruning, so they are not counted
    // as missed in their first frame.
    for (std::size_t f = 0; f < boxes.size(); ++f) {
        if (ids[f]) continue;
        ids[f] = nextId_++;
        tracks_.push_back({ids[f], boxes[f], time, 0});
    }
    return ids;
}

}  // namespace platform
