/*
 * Shared test setup for the camera controller, made of four parts. A delegate records what it is
 * told, a controller subclass checks the frames it receives, and a host screen presents the
 * controller. A fixture template holds all of them over a simulated environment. Delegate reports
 * can arrive from the main thread or from capture queues, so the recorder guards its lists with
 * one mutex and tags reports from other threads. The frame checker keeps its counts in atomics
 * that the test thread reads. The fixture makes the recorder the controller's delegate when it is
 * built, and tests then present the controller through the host and run the simulation.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "lumora/CamCore/CamCoreViewController.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIWindow.h"
#include "support/PrintCapture.h"

namespace lumora::testing {

// Logs every report as "<name>" (main thread) or "<name> off main", with its argument if any;
// keeps the photos and movie files it is given.
class RecordingCameraDelegate : public CamCoreViewControllerDelegate {
  public:
    void camCoreSessionDidStartRunning(CamCoreViewController&) override { log("start"); }
    void camCoreSessionDidStopRunning(CamCoreViewController&) override { log("stop"); }
    void camCoreDidSwitchCameras(CamCoreViewController&, CameraSelection camera) override {
        // Camera selections are logged by their raw name, e.g. "switch front".
        log("switch " + std::string(rawValue(camera)));
    }
    void camCoreDidFocusAtPoint(CamCoreViewController&, platform::CGPoint point) override {
        // Numbers go through a stream with default formatting, so 97.5 prints as 97.5 and 3.0 as
        // 3, as in "zoom 3".
        log("focus " + number(point.x) + "," + number(point.y));
    }
    void camCoreDidChangeZoomLevel(CamCoreViewController&, platform::CGFloat zoom) override {
        log("zoom " + number(zoom));
    }
    void camCoreDidTake(CamCoreViewController&,
                        const std::shared_ptr<platform::UIImage>& photo) override {
        {
            // The photo is stored before the report is made, so a test that sees "photo" also
            // finds the image.
            std::lock_guard lock(mutex_);
            photos_.push_back(photo);
        }
        log("photo");
    }
    void camCoreDidBeginRecordingVideo(CamCoreViewController&, CameraSelection camera) override {
        log("begin " + std::string(rawValue(camera)));
    }
    void camCoreDidFinishRecordingVideo(CamCoreViewController&, CameraSelection camera) override {
        log("end " + std::string(rawValue(camera)));
    }
    void camCoreDidFinishProcessVideoAt(CamCoreViewController&, const platform::URL& url) override {
        {
            std::lock_guard lock(mutex_);
            movies_.push_back(url);
        }
        log("movie");
    }
    void camCoreDidFailToRecordVideo(CamCoreViewController&, const platform::NSError&) override {
        log("movie failed");
    }
    void camCoreDidFailToConfigure(CamCoreViewController&) override { log("failed"); }
    void camCoreNotAuthorized(CamCoreViewController&) override { log("notAuthorized"); }

    // Readers get copies taken under the lock, so tests can inspect them while delegate calls keep
    // arriving.
    std::vector<std::string> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }
    std::vector<std::shared_ptr<platform::UIImage>> photos() const {
        std::lock_guard lock(mutex_);
        return photos_;
    }
    std::vector<platform::URL> movies() const {
        std::lock_guard lock(mutex_);
        return movies_;
    }

  private:
    void log(const std::string& report) {
        std::lock_guard lock(mutex_);
        // The thread is checked when the report is made, so a call made off the main thread logs
        // e.g. "photo off main".
        reports_.push_back(platform::DispatchQueue::isMainThread() ? report : report + " off main");
    }
    static std::string number(double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    }
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::shared_ptr<platform::UIImage>> photos_;
    std::vector<platform::URL> movies_;
};

// A camera controller subclass that counts the frames its video-data output hands it and checks
// that they come on the frame queue, in BGRA, at the expected size.
class FrameCountingCamera : public CamCoreViewController {
  public:
    void captureOutput(const std::shared_ptr<platform::AVCaptureOutput>& output,
                       const platform::CMSampleBufferRef& sampleBuffer,
                       const std::shared_ptr<platform::AVCaptureConnection>&) override {
        auto dataOutput = std::dynamic_pointer_cast<platform::AVCaptureVideoDataOutput>(output);
        auto queue = dataOutput ? dataOutput->sampleBufferCallbackQueue() : nullptr;
        // A frame counts as well placed only when it runs on its output's callback queue, that
        // queue's label ends in ".AVCaptureVideoDataOutput", and it is not the main thread.
        bool onFrameQueue = queue && queue->isCurrent() &&
                            queue->label().ends_with(".AVCaptureVideoDataOutput") &&
                            !platform::DispatchQueue::isMainThread();
        bool bgra = dataOutput &&
                    dataOutput->videoSettings().at(platform::kCVPixelBufferPixelFormatTypeKey) ==
                        platform::kCVPixelFormatType_32BGRA;
        // Once any frame fails a check, the flag stays false for the rest of the run.
        allOnFrameQueue = allOnFrameQueue && onFrameQueue && bgra;
        // Frames without an image buffer are counted but leave lastWidth as it was.
        if (auto pixels = sampleBuffer->imageBuffer()) lastWidth = pixels->width();
        ++frames;
    }

    // Atomics because captureOutput runs on the frame queue while the test reads these on the main
    // thread.
    std::atomic<int> frames{0};
    std::atomic<int> lastWidth{0};
    std::atomic<bool> allOnFrameQueue{true};
};

// A host application's screen: a window whose root controller presents the camera controller.
class CameraHost {
  public:
    explicit CameraHost(platform::Environment& env) : env(env) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Runs until idle so the window is key and visible before anything is presented on its
        // root.
        env.runtime().runUntilIdle();
    }
    void present(std::shared_ptr<platform::UIViewController> controller) {
        // Presentation and dismissal are done without animation.
        root->present(std::move(controller), false);
    }
    void dismiss() { root->dismiss(false); }
    // The alert shown over the camera controller, if any.
    std::shared_ptr<platform::UIAlertController> alert() const {
        // Read from the window's top controller, so it is null unless an alert is what shows on
        // top.
        return std::dynamic_pointer_cast<platform::UIAlertController>(window->topViewController());
    }

    platform::Environment& env;
    std::shared_ptr<platform::UIWindow> window = std::make_shared<platform::UIWindow>();
    std::shared_ptr<platform::UIViewController> root =
        std::make_shared<platform::UIViewController>();
};

// A simulated environment, the hardware, captured print lines, a host and a camera controller with
// a recording delegate.
template <class Camera = FrameCountingCamera>
class CamCoreFixture : public ::testing::Test {
  protected:
    // Wires in the recorder before any test presents the camera.
    CamCoreFixture() { camera->cameraDelegate = delegate; }

    void run(double seconds) { env.sim().runFor(seconds); }

    // C++ builds members in declaration order, so env must stay declared before host, which is
    // built from it.
    platform::SimulatedEnvironment env;
    platform::SimulatedCameraHardware& hardware = platform::SimulatedCameraHardware::current();
    PrintCapture printed;
    CameraHost host{env};
    std::shared_ptr<Camera> camera = std::make_shared<Camera>();
    std::shared_ptr<RecordingCameraDelegate> delegate = std::make_shared<RecordingCameraDelegate>();
};

}  // namespace lumora::testing
