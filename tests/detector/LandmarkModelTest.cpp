#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DetectorFixture.h"
#include "platform/FaceDetection/HeadPose.h"
#include "platform/FaceDetection/HogFaceFinder.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/FaceDetection/LandmarkModel.h"
#include "platform/FaceDetection/OrientedFrame.h"

using namespace platform;
using namespace detector_test;

// A turned face fitted in a box too small and too high for it is not drawn as a face turned far
// less, its lower half squashed: the box the scan finds, shrunk by a twelfth or a sixth and moved
// up by an eighth of its side, still reads the render's turn.
TEST(LandmarkModel, ATurnedFaceInABoxTooSmallAndHighReadsItsTurn) {
    std::string error;
    const auto model = LandmarkModel::load(LandmarkModel::kDefaultPath, error);
    ASSERT_TRUE(model) << error;
    HogFaceFinder finder;
    const struct {
        const char* person;
        int yaw;                   // the render's, positive to the picture's left
        double size, right, down;  // the box against the scan's, in its side
    } cases[] = {{"astronaut", -40, 0.92, -0.06, -0.12},
                 {"astronaut", 50, 0.92, 0, -0.12},
                 {"hopper", -40, 0.84, -0.06, -0.12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.person) + " turned " + std::to_string(c.yaw));
        const OrientedFrame frame(pixelsOf(*poseRender(c.person, c.yaw)), UIImage::Orientation::up);
        const CGSize size = frame.uprightSize();
        const double scan = LandmarkFaceDetector::kScanSide / size.width;
        const auto found =
            finder.find(frame.grayUpright(CGRect(0, 0, size.width, size.height), scan));
        ASSERT_FALSE(found.empty());
        const double scanned = found[0].width() / scan, side = scanned * c.size;
        const CGRect box(found[0].midX() / scan - side / 2 + c.right * scanned,
                         found[0].midY() / scan - side / 2 + c.down * scanned, side, side);
        // The face and its surroundings, the box shrunk to at most the detector's fitting side,
        // as the detector fits it.
        const GrayPlane plane =
            frame.grayUpright(CGRect(box.midX() - side, box.midY() - side, 2 * side, 2 * side),
                              std::min(1.0, LandmarkFaceDetector::kFitSide / side));
        const CGPoint a = plane.fromFrame({box.minX(), box.minY()});
        const CGPoint b = plane.fromFrame({box.maxX(), box.maxY()});
        const HeadPose pose =
            HeadPose::fit(model->fit(plane, CGRect(a.x, a.y, b.x - a.x, b.y - a.y)));
        EXPECT_NEAR(pose.yaw, c.yaw, 7);
    }
}
