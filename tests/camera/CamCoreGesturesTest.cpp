/*
 * Tests the camera controller's gestures on its preview view: tap to focus and meter, pinch and
 * pan to zoom, and double tap to switch cameras. Each gesture acts on the capture device at once,
 * while the delegate reports are queued and only appear after a short run of the simulation. Zoom
 * is clamped between 1 and the smaller of maxZoomScale and the device's limit. It acts only on the
 * rear camera with its setting on, and a refused device lock prints an error and changes nothing.
 * A second fixture lists the front camera first to show that zoom acts on the camera in use.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CamCoreFixture.h"
#include "platform/UIKit/UIEventInjector.h"

using namespace platform;
using lumora::CameraSelection;
using Reports = std::vector<std::string>;
using Lines = std::vector<std::string>;

namespace {

// A running rear-camera controller whose preview view covers the screen (390 × 844).
class CamCoreGestures : public lumora::testing::CamCoreFixture<> {
  protected:
    void SetUp() override {
        host.present(camera);
        // Half a second lets the controller present and start its session; the reports from that
        // start are cleared so each test sees only its own.
        run(0.5);
        delegate->clear();
    }
    std::shared_ptr<UIView> preview() { return camera->previewLayer; }
    // In this fixture the back camera is first in the device list and is the one in use.
    std::shared_ptr<AVCaptureDevice> back() { return AVCaptureDevice::devices().front(); }
    // A short run that delivers the reports the gestures queued.
    void settle() { run(0.01); }
};

TEST_F(CamCoreGestures, TapFocusesAndMetersAtTheTurnedPoint) {
    auto size = preview()->bounds().size;
    ASSERT_EQ(size.width, 390);
    ASSERT_EQ(size.height, 844);
    struct Case {
        CGPoint tap;
        CGPoint pointOfInterest;
        std::string report;
    };
    // The point of interest is (y / height, 1 − x / width) of the tap: (97.5, 422) gives (422 /
    // 844, 1 − 97.5 / 390) = (0.5, 0.75). The report keeps the tap's own layer point.
    for (auto c : {Case{{195, 422}, {0.5, 0.5}, "focus 195,422"}, Case{{0, 0}, {0, 1}, "focus 0,0"},
                   Case{{97.5, 422}, {0.5, 0.75}, "focus 97.5,422"}}) {
        delegate->clear();
        ASSERT_TRUE(UIEventInjector::tap(preview(), c.tap));
        auto device = camera->videoDevice.load();
        EXPECT_EQ(device->focusPointOfInterest(), c.pointOfInterest) << c.report;
        EXPECT_EQ(device->focusMode(), AVCaptureDevice::FocusMode::autoFocus);
        EXPECT_EQ(device->exposurePointOfInterest(), c.pointOfInterest);
        EXPECT_EQ(device->exposureMode(), AVCaptureDevice::ExposureMode::continuousAutoExposure);
        EXPECT_TRUE(delegate->reports().empty()) << "the report is queued";
        settle();
        EXPECT_EQ(delegate->reports(), Reports{c.report});
    }
}

TEST_F(CamCoreGestures, TapWithoutFocusPointOnlyMetersAndStillReports) {
    // Without focus point support the tap still meters at the point and reports; focus point and
    // mode keep their defaults of (0.5, 0.5) and continuous autofocus.
    hardware.entry("com.lumora.camera.back")->focusPointOfInterestSupported = false;
    auto device = camera->videoDevice.load();
    UIEventInjector::tap(preview(), CGPoint{97.5, 422});
    settle();
    EXPECT_EQ(device->focusPointOfInterest(), (CGPoint{0.5, 0.5})) << "untouched";
    EXPECT_EQ(device->focusMode(), AVCaptureDevice::FocusMode::continuousAutoFocus);
    EXPECT_EQ(device->exposurePointOfInterest(), (CGPoint{0.5, 0.75}));
    EXPECT_EQ(delegate->reports(), Reports{"focus 97.5,422"});

    // A camera that cannot meter at a point keeps its exposure instead of being told to.
    hardware.entry("com.lumora.camera.back")->exposurePointOfInterestSupported = false;
    UIEventInjector::tap(preview(), CGPoint{0, 0});
    settle();
    // The exposure point keeps the previous tap's (0.5, 0.75) rather than (0, 1), yet this tap is
    // still reported.
    EXPECT_EQ(device->exposurePointOfInterest(), (CGPoint{0.5, 0.75}));
    EXPECT_EQ(delegate->reports().size(), 2u);
}

TEST_F(CamCoreGestures, TapDoesNothingWhenOffUnlockableOrWithoutCamera) {
    auto device = camera->videoDevice.load();
    // Three taps, each blocked in its own way: tap to focus off, then a refused lock, then no
    // video device.
    camera->tapToFocus = false;
    UIEventInjector::tap(preview(), CGPoint{0, 0});
    camera->tapToFocus = true;
    hardware.entry("com.lumora.camera.back")->lockFails = true;
    UIEventInjector::tap(preview(), CGPoint{0, 0});
    camera->videoDevice = std::shared_ptr<AVCaptureDevice>();
    UIEventInjector::tap(preview(), CGPoint{0, 0});
    settle();
    EXPECT_EQ(device->focusPointOfInterest(), (CGPoint{0.5, 0.5}));
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_TRUE(printed.lines().empty()) << "a refused lock is silent for focus";
}

TEST_F(CamCoreGestures, PinchZoomIsClampedAndReportedPerEvent) {
    struct Case {
        double begin;
        double scale;
        double deviceMax;
        double maxZoomScale;
        double zoom;
        std::string report;
    };
    // The zoom is begin × scale, clamped to at least 1 and at most the smaller of deviceMax and
    // maxZoomScale. So 1 × 5 with maxZoomScale 2 gives 2, 1 × 4 with a device limit of 2.5 gives
    // 2.5, 3 × 0.5 gives 1.5, and 1 × 0.5 is raised to 1.
    for (auto c : {Case{1, 3, 16, 100, 3, "zoom 3"}, Case{1, 0.5, 16, 100, 1, "zoom 1"},
                   Case{1, 5, 16, 2, 2, "zoom 2"}, Case{1, 4, 2.5, 100, 2.5, "zoom 2.5"},
                   Case{3, 0.5, 16, 100, 1.5, "zoom 1.5"}}) {
        hardware.entry("com.lumora.camera.back")->videoMaxZoomFactor = c.deviceMax;
        camera->maxZoomScale = c.maxZoomScale;
        camera->zoomScale = c.begin;
        delegate->clear();
        UIEventInjector::pinch(preview(), {c.scale});
        EXPECT_EQ(camera->beginZoomScale, c.begin);
        EXPECT_EQ(camera->zoomScale, c.zoom) << c.report;
        EXPECT_EQ(back()->videoZoomFactor(), c.zoom);
        settle();
        // The pinch reports once when it begins and once when it ends, both showing the resulting
        // zoom.
        EXPECT_EQ(delegate->reports(), (Reports{c.report, c.report})) << "began and ended";
    }
}

TEST_F(CamCoreGestures, PanZoomsByOneStepPer75Points) {
    // Reads the zoom after each pan event, once the controller has handled it.
    std::vector<double> zooms;
    camera->panGesture->addTarget(
        [&](UIGestureRecognizer&) { zooms.push_back(camera->zoomScale); });
    UIEventInjector::pan(preview(), {{0, 0}, {0, 75}, {0, 150}});
    // Four events, at 0, 75 and 150 points and then the end: each 75 points adds one step, 1 → 2 →
    // 3, and the end leaves 3.
    EXPECT_EQ(zooms, (std::vector<double>{1, 2, 3, 3}));
    EXPECT_EQ(back()->videoZoomFactor(), 3);
    EXPECT_EQ(camera->previousPanTranslation, 0) << "back to 0 when the pan ends";
    settle();
    EXPECT_EQ(delegate->reports(), Reports(4, "zoom 3"))
        << "each report reads the zoom when it runs";

    camera->swipeToZoomInverted = true;
    zooms.clear();
    UIEventInjector::pan(preview(), {{0, 0}, {0, 75}, {0, 150}, {0, 300}},
                         UIEventInjector::End::cancelled);
    // Inverted, downward motion zooms out from 3: 3, 2, 1, and at 300 points it stays clamped at
    // 1. The cancel also resets the pan translation.
    EXPECT_EQ(zooms, (std::vector<double>{3, 2, 1, 1, 1}));
    EXPECT_EQ(camera->previousPanTranslation, 0);

    // A pinch after a pan starts from the pan's result.
    UIEventInjector::pan(preview(), {{0, 0}, {0, -150}});
    // Inverted, the pan of −150 points adds two steps, 1 → 3, and the pinch then multiplies that
    // by 1.5 to give 4.5.
    UIEventInjector::pinch(preview(), {1.5});
    EXPECT_EQ(camera->zoomScale, 4.5);
}

TEST_F(CamCoreGestures, AMaximumBelowOneLeavesTheZoomAtOne) {
    camera->maxZoomScale = 0.5;
    UIEventInjector::pinch(preview(), {3});
    // The minimum of 1 wins over a maximum of 0.5, so neither pinch nor pan moves the zoom. All
    // five events still report: two from the pinch and three from the pan.
    EXPECT_EQ(camera->zoomScale, 1);
    UIEventInjector::pan(preview(), {{0, 0}, {0, 75}});
    EXPECT_EQ(camera->zoomScale, 1);
    EXPECT_EQ(back()->videoZoomFactor(), 1);
    settle();
    EXPECT_EQ(delegate->reports(), Reports(5, "zoom 1"));
}

TEST_F(CamCoreGestures, ZoomWithARefusedLockIsPrintedAndChangesNothing) {
    // With the lock refused, each of the five gesture events prints the error once, and no zoom is
    // applied or reported.
    hardware.entry("com.lumora.camera.back")->lockFails = true;
    UIEventInjector::pinch(preview(), {3});
    UIEventInjector::pan(preview(), {{0, 0}, {0, 75}});
    settle();
    EXPECT_EQ(camera->zoomScale, 1);
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_EQ(printed.lines(), Lines(5, "[CamCore]: Error locking configuration"));
}

TEST_F(CamCoreGestures, ZoomActsOnlyForTheRearCameraWithItsSettingOn) {
    auto tryZoom = [&] {
        // Set to 2 before each try so that any change made by the pinch or pan would show.
        camera->zoomScale = 2;
        UIEventInjector::pinch(preview(), {3});
        UIEventInjector::pan(preview(), {{0, 0}, {0, 75}}, UIEventInjector::End::cancelled);
        EXPECT_EQ(camera->beginZoomScale, 2) << "recorded at every pinch start";
        EXPECT_EQ(camera->zoomScale, 2);
        EXPECT_EQ(camera->previousPanTranslation, 0);
    };
    camera->pinchToZoom = false;
    camera->swipeToZoom = false;
    tryZoom();
    camera->pinchToZoom = true;
    camera->swipeToZoom = true;
    // Both settings are back on, but with the front camera selected zoom still does nothing.
    camera->currentCamera = CameraSelection::front;
    tryZoom();
    settle();
    EXPECT_EQ(back()->videoZoomFactor(), 1);
    EXPECT_TRUE(delegate->reports().empty());
}

TEST_F(CamCoreGestures, DoubleTapSwitchesOnceWhenAllowed) {
    camera->tapToFocus = false;
    camera->doubleTapCameraSwitch = false;
    // Two taps at once; tap to focus is off, so the taps do nothing beyond what the double tap
    // does.
    UIEventInjector::tap(preview(), std::nullopt, 2);
    // Half a second gives a switch time to finish before the selection is read.
    run(0.5);
    EXPECT_EQ(camera->currentCamera, CameraSelection::rear);

    camera->doubleTapCameraSwitch = true;
    UIEventInjector::tap(preview(), std::nullopt, 2);
    run(0.5);
    EXPECT_EQ(camera->currentCamera, CameraSelection::front);
    auto reports = delegate->reports();
    // One double tap switches exactly once.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "switch front"), 1);
}

}  // namespace

namespace {

// The front camera is listed first; the rear camera is the default and the one in use.
class CamCoreZoomedCamera : public lumora::testing::CamCoreFixture<> {
  protected:
    // Removing and adding the back camera again puts it after the front camera in the list; naming
    // it as the default keeps it the camera the controller uses.
    void SetUp() override {
        hardware.removeDevice("com.lumora.camera.back");
        hardware.addDevice(SimulatedCameraHardware::standardBackCamera());
        hardware.defaultVideoDeviceID = "com.lumora.camera.back";
        host.present(camera);
        run(0.5);
        delegate->clear();
    }
};

}  // namespace

TEST_F(CamCoreZoomedCamera, ZoomActsOnTheCameraInUseNotTheFirstListed) {
    auto listedFirst = AVCaptureDevice::devices().front();
    ASSERT_EQ(listedFirst->position(), AVCaptureDevice::Position::front);
    auto inUse = camera->videoDevice.load();
    ASSERT_EQ(inUse->position(), AVCaptureDevice::Position::back);

    // Beyond the front camera's limit of 4, within the rear camera's 16.
    UIEventInjector::pinch(camera->previewLayer, {5});
    EXPECT_EQ(inUse->videoZoomFactor(), 5);
    run(0.01);
    UIEventInjector::pan(camera->previewLayer, {{0, 0}, {0, 75}});
    // One pan step from 5 gives 6 on the camera in use, while the front camera listed first stays
    // at 1.
    EXPECT_EQ(inUse->videoZoomFactor(), 6);
    EXPECT_EQ(listedFirst->videoZoomFactor(), 1);
    run(0.01);
    // Two reports from the pinch, read at 5 after the short run, then three from the pan, all read
    // at 6.
    EXPECT_EQ(delegate->reports(), (Reports{"zoom 5", "zoom 5", "zoom 6", "zoom 6", "zoom 6"}));
}
