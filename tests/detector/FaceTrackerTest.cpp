#include <gtest/gtest.h>

#include <string>

#include "platform/FaceDetection/FaceTracker.h"

using namespace platform;

// A face seen, then missed for a while, then found again: it keeps its identifier when it is
// found within half a second near where it was (in place, or moved and resized as the box of a
// head turned back from a far turn is, overlapping its last box too little to continue a track),
// and is a new person when found elsewhere or later. Frames without times count at 30 a second.
TEST(FaceTrackerTest, AFaceFoundAgainNearWhereItWasLostKeepsItsIdentifier) {
    const CGRect seen(400, 300, 200, 200);
    const struct Case {
        const char* name;
        int missedFrames;
        CGRect found;
        bool timed;  // frames 1/30 s apart, or all at time 0
        bool same;
    } cases[] = {
        {"a third of a second, in place", 10, seen, true, true},
        {"half a second, in place", 15, seen, true, true},
        {"two thirds of a second, in place", 20, seen, true, false},
        {"a third of a second, moved and smaller", 10, CGRect(500, 400, 140, 140), true, true},
        {"a third of a second, elsewhere", 10, CGRect(800, 300, 200, 200), true, false},
        {"a third of a second, in place but far smaller", 10, CGRect(460, 360, 80, 80), true,
         false},
        {"15 frames without times", 15, seen, false, true},
        {"16 frames without times", 16, seen, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceTracker tracker;
        int frame = 0;
        const auto time = [&] { return c.timed ? frame / 30.0 : 0.0; };
        const auto first = tracker.assign({seen}, time());
        ASSERT_EQ(first.size(), 1u);
        for (int i = 0; i < c.missedFrames; ++i) {
            ++frame;
            EXPECT_TRUE(tracker.assign({}, time()).empty());
        }
        ++frame;
        const auto again = tracker.assign({c.found}, time());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0] == first[0], c.same);
    }
}
