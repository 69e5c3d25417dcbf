/*
 * Drives the orientation tracker with a simulated accelerometer, device and application.
 * Orientation::create() builds a fresh tracker for each test. start() turns on accelerometer
 * updates and can seed the orientation from the device. Each reading is classified by whichever of
 * |x| and |y| is larger, and stop() clears the tracked value. Photo and movie answers come from
 * the tracked orientation only while shouldUseDeviceOrientation is set, while the preview answer
 * follows the status bar's interface orientation. The last test round-trips camera selections
 * through their raw names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "lumora/CamCore/Orientation.h"
#include "platform/Simulation/SimulatedAccelerometer.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"

using namespace platform;
using lumora::CameraSelection;
using ImageOrientation = UIImage::Orientation;

namespace {

class OrientationTest : public ::testing::Test {
  protected:
    // Lets the accelerometer deliver one reading of `acceleration`.
    void read(CMAcceleration acceleration) {
        SimulatedAccelerometer::current().setAcceleration(acceleration);
        // Setting an acceleration alone changes nothing in the tracker; only advancing simulated
        // time by the 0.1 s update interval lets the reading be handled.
        env.sim().runFor(0.1);
    }

    // Members are built in declaration order, so the environment exists before
    // Orientation::create() runs and is destroyed after the tracker.
    SimulatedEnvironment env;
    // Held as a shared_ptr so the lifetime test can watch it through a weak_ptr and drop the last
    // strong reference.
    std::shared_ptr<lumora::Orientation> tracker = lumora::Orientation::create();
};

}  // namespace

TEST_F(OrientationTest, ReadsTheAccelerometerTenTimesASecondOnceStarted) {
    // An interval of 0.1 s is ten readings a second; before start() nothing is active and no
    // orientation is held.
    EXPECT_DOUBLE_EQ(tracker->coreMotionManager->accelerometerUpdateInterval, 0.1);
    EXPECT_FALSE(tracker->coreMotionManager->isAccelerometerActive());
    EXPECT_EQ(tracker->deviceOrientation.load(), std::nullopt);
    tracker->start();
    EXPECT_TRUE(tracker->coreMotionManager->isAccelerometerActive());
}

TEST_F(OrientationTest, TheLargerOfXAndYDecidesWithTiesGoingToPortrait) {
    struct Case {
        CMAcceleration reading;
        UIDeviceOrientation expected;
    };
    // Traced: {0.3, -0.9} has |y| > |x| with y < 0, giving portrait; {0.9, -0.3} has |x| larger
    // with x > 0, giving landscapeRight. On a tie the sign of y decides, and y = 0 counts as not
    // positive, so flat readings give portrait. z is ignored, so in the last case |x| = 0.01 beats
    // |y| = 0.
    const std::vector<Case> cases = {
        {{0.3, -0.9, 0}, UIDeviceOrientation::portrait},
        {{0.9, -0.3, 0}, UIDeviceOrientation::landscapeRight},
        {{-0.9, 0.2, 0}, UIDeviceOrientation::landscapeLeft},
        {{0.1, 0.8, 0}, UIDeviceOrientation::portraitUpsideDown},
        {{0.5, 0.5, 0}, UIDeviceOrientation::portraitUpsideDown},  // |x| == |y|, y > 0
        {{-0.5, -0.5, 0}, UIDeviceOrientation::portrait},          // |x| == |y|, y < 0
        {{0.6, -0.6, 0.5}, UIDeviceOrientation::portrait},
        {{0, 0, -1}, UIDeviceOrientation::portrait},               // flat, face up
        {{0, 0, 1}, UIDeviceOrientation::portrait},                // flat, face down
        {{-0.01, 0.0, 0.99}, UIDeviceOrientation::landscapeLeft},  // no threshold
    };
    tracker->start();
    for (const auto& test : cases) {
        read(test.reading);
        EXPECT_EQ(tracker->deviceOrientation.load(), test.expected)
            << test.reading.x << ", " << test.reading.y << ", " << test.reading.z;
    }
}

TEST_F(OrientationTest, StartTakesTheDevicesOrientationUntilTheFirstReading) {
    // With shouldUseDeviceOrientation set, start() copies the device value as is, even a flat one
    // such as faceUp; the photo and movie answers then fall back to their portrait forms.
    UIDevice::current().orientation = UIDeviceOrientation::faceUp;
    tracker->shouldUseDeviceOrientation = true;
    tracker->start();
    EXPECT_EQ(tracker->deviceOrientation.load(), UIDeviceOrientation::faceUp);
    EXPECT_EQ(tracker->getImageOrientation(CameraSelection::front), ImageOrientation::leftMirrored);
    EXPECT_EQ(tracker->getVideoOrientation(), AVCaptureVideoOrientation::portrait);

    // Deliveries with an error are dropped and leave the last orientation.
    SimulatedAccelerometer::current().setError(NSError{"CMErrorDomain", 102, std::nullopt});
    // 0.3 s covers three update intervals, all of them delivering the error.
    env.sim().runFor(0.3);
    EXPECT_EQ(tracker->deviceOrientation.load(), UIDeviceOrientation::faceUp);
    SimulatedAccelerometer::current().setError(std::nullopt);
    read({0.9, 0, 0});
    EXPECT_EQ(tracker->deviceOrientation.load(), UIDeviceOrientation::landscapeRight);

    // Starting again rereads the device at once.
    UIDevice::current().orientation = UIDeviceOrientation::portraitUpsideDown;
    // A second start() while already running takes the device's value at once instead of waiting
    // for the next reading.
    tracker->start();
    EXPECT_EQ(tracker->deviceOrientation.load(), UIDeviceOrientation::portraitUpsideDown);
}

TEST_F(OrientationTest, StopEndsTrackingAndTheFixedAnswersApply) {
    tracker->shouldUseDeviceOrientation = true;
    tracker->start();
    // x = -0.9 tracks landscapeLeft, which the movie answer turns into landscapeRight.
    read({-0.9, 0, 0});
    EXPECT_EQ(tracker->getVideoOrientation(), AVCaptureVideoOrientation::landscapeRight);
    tracker->stop();
    EXPECT_FALSE(tracker->coreMotionManager->isAccelerometerActive());
    // stop() clears the tracked value, so the movie answer becomes empty and the rear photo answer
    // is the fixed portrait one.
    EXPECT_EQ(tracker->deviceOrientation.load(), std::nullopt);
    EXPECT_EQ(tracker->getVideoOrientation(), std::nullopt);
    EXPECT_EQ(tracker->getImageOrientation(CameraSelection::rear), ImageOrientation::right);
    read({0.9, 0, 0});
    EXPECT_EQ(tracker->deviceOrientation.load(), std::nullopt) << "no readings after a stop";
    tracker->stop();  // stopping while idle changes nothing
    EXPECT_TRUE(tracker->shouldUseDeviceOrientation) << "start and stop leave the setting alone";
}

TEST_F(OrientationTest, TheAccelerometerDoesNotKeepTheTrackerAlive) {
    tracker->start();
    // The weak_ptr expires as soon as the fixture's pointer is reset, which shows that the running
    // accelerometer handler holds no strong reference to the tracker.
    std::weak_ptr<lumora::Orientation> watch = tracker;
    tracker.reset();
    EXPECT_TRUE(watch.expired());
    env.sim().runFor(1);  // no delivery reaches the tracker gone
}

TEST_F(OrientationTest, PhotoAndMovieAnswersFollowTheTrackedOrientationOnlyWhenInUse) {
    struct Case {
        std::optional<UIDeviceOrientation> device;
        ImageOrientation rear, front;
        std::optional<AVCaptureVideoOrientation> video;
    };
    using D = UIDeviceOrientation;
    using V = AVCaptureVideoOrientation;
    // Landscape device values swap sides for video (landscapeLeft gives landscapeRight). The rear
    // photo answer rotates with the device: portrait gives right, upsideDown left, landscapeLeft
    // up, landscapeRight down. The front answer is the mirrored counterpart. unknown, faceUp and
    // faceDown get the portrait answers, and no orientation at all gives portrait photos but no
    // video orientation.
    const std::vector<Case> cases = {
        {D::portraitUpsideDown, ImageOrientation::left, ImageOrientation::rightMirrored,
         V::portraitUpsideDown},
        {D::landscapeLeft, ImageOrientation::up, ImageOrientation::downMirrored, V::landscapeRight},
        {D::landscapeRight, ImageOrientation::down, ImageOrientation::upMirrored, V::landscapeLeft},
        {D::portrait, ImageOrientation::right, ImageOrientation::leftMirrored, V::portrait},
        {D::unknown, ImageOrientation::right, ImageOrientation::leftMirrored, V::portrait},
        {D::faceUp, ImageOrientation::right, ImageOrientation::leftMirrored, V::portrait},
        {D::faceDown, ImageOrientation::right, ImageOrientation::leftMirrored, V::portrait},
        {std::nullopt, ImageOrientation::right, ImageOrientation::leftMirrored, std::nullopt},
    };
    for (const auto& test : cases) {
        // Assigning deviceOrientation directly skips the accelerometer, so this test never calls
        // start().
        tracker->deviceOrientation = test.device;
        tracker->shouldUseDeviceOrientation = true;
        // -1 labels the case with no orientation in failure messages.
        const auto label = test.device ? rawValue(*test.device) : -1;
        EXPECT_EQ(tracker->getImageOrientation(CameraSelection::rear), test.rear) << label;
        EXPECT_EQ(tracker->getImageOrientation(CameraSelection::front), test.front) << label;
        EXPECT_EQ(tracker->getVideoOrientation(), test.video) << label;

        // With the setting off, the fixed portrait answers apply whatever the tracker holds.
        tracker->shouldUseDeviceOrientation = false;
        EXPECT_EQ(tracker->getImageOrientation(CameraSelection::rear), ImageOrientation::right);
        EXPECT_EQ(tracker->getImageOrientation(CameraSelection::front),
                  ImageOrientation::leftMirrored);
        EXPECT_EQ(tracker->getVideoOrientation(), std::nullopt) << label;
    }
}

// Unlike the movie answer, interface landscape values map to same-named video values, and unknown
// falls back to portrait. The tracked landscapeRight is set to show it has no effect.
TEST_F(OrientationTest, PreviewFollowsTheInterfaceWhateverTheTrackerHolds) {
    using I = UIInterfaceOrientation;
    using V = AVCaptureVideoOrientation;
    const std::vector<std::pair<I, V>> cases = {
        {I::portrait, V::portrait},
        {I::portraitUpsideDown, V::portraitUpsideDown},
        {I::landscapeLeft, V::landscapeLeft},
        {I::landscapeRight, V::landscapeRight},
        {I::unknown, V::portrait},
    };
    tracker->shouldUseDeviceOrientation = true;
    tracker->deviceOrientation = UIDeviceOrientation::landscapeRight;
    for (auto [interface, expected] : cases) {
        UIApplication::shared().statusBarOrientation = interface;
        EXPECT_EQ(tracker->getPreviewLayerOrientation(), expected) << rawValue(interface);
    }
}

TEST(CameraSelection, RawValuesAreTheCaseNames) {
    for (auto camera : {CameraSelection::rear, CameraSelection::front}) {
        // Each selection must survive a round trip through its raw name.
        EXPECT_EQ(lumora::cameraSelectionFromRawValue(lumora::rawValue(camera)), camera);
    }
    EXPECT_EQ(lumora::rawValue(CameraSelection::rear), "rear");
    EXPECT_EQ(lumora::rawValue(CameraSelection::front), "front");
    // Only the exact case names parse; other spellings give no selection.
    EXPECT_EQ(lumora::cameraSelectionFromRawValue("back"), std::nullopt);
}
