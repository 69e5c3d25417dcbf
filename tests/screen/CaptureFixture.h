#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/LumoraApi.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/Environment.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/SyntheticFrameSource.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"
#include "support/PrintCapture.h"

namespace lumora::testing {

// A face in the front camera's 1280 × 720 bitmap, placed for the final photo: eyes 130 pixels
// apart around the centre (its crop box lies inside the frame), straight, eyes open, not smiling.
struct FacePose {
    std::int64_t trackId = 1;
    double eyeDistance = 130;
    double yaw = 0;
    double smile = 0;

    platform::DetectedFaceRef record() const {
        auto face = std::make_shared<platform::DetectedFace>();
        face->trackId = trackId;
        face->yaw = yaw;
        face->smileLikelihood = smile;
        face->leftEyeOpenLikelihood = 1;
        face->rightEyeOpenLikelihood = 1;
        face->landmarks = {{platform::LandmarkKind::rightEye, {640, 360 - eyeDistance / 2}},
                           {platform::LandmarkKind::leftEye, {640, 360 + eyeDistance / 2}}};
        face->boundingBox = platform::CGRect(640 - eyeDistance, 360 - eyeDistance, 2 * eyeDistance,
                                             2 * eyeDistance);
        return face;
    }
};

// The host: remembers every report; refers to the screen only through the report's argument.
struct HostSpy : LivenessDetectionViewControllerDelegate {
    void livenessDetectionDidFinish(LivenessDetectionViewController& screen,
                                    std::shared_ptr<platform::UIImage> photo,
                                    std::shared_ptr<platform::UIImage> croppedPhoto) override {
        finished.push_back({photo, croppedPhoto});
        statusAtReport = screen.analytics().capture_status;
    }
    void livenessDetectionDidAbort(LivenessDetectionViewController& screen) override {
        ++aborted;
        statusAtReport = screen.analytics().capture_status;
    }
    void livenessDetectionDidStartTest(LivenessDetectionViewController&,
                                       std::int64_t testIndex) override {
        testStarts.push_back(testIndex);
    }

    struct Result {
        std::shared_ptr<platform::UIImage> photo;
        std::shared_ptr<platform::UIImage> crop;
    };
    std::vector<Result> finished;
    int aborted = 0;
    std::vector<std::int64_t> testStarts;
    std::optional<LumoraAnalytics::CaptureStatus> statusAtReport;
};

// A whole capture in virtual time: a window whose root controller presents the capture screen
// that LumoraApi makes, and a front camera whose frames carry the faces of a script (a function
// of the seconds since the camera's first frame).
class CaptureFixture : public ::testing::Test {
  protected:
    using Script = std::function<std::vector<FacePose>(double sinceFirstFrame)>;

    CaptureFixture() {
        useCamera(std::make_shared<platform::SyntheticFrameSource>());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        env.sim().runFor(0.1);
    }

    // The front camera's pictures; their frames carry the script's faces.
    void useCamera(std::shared_ptr<platform::SyntheticFrameSource> source) {
        source->attachments = [this](double captureTime) {
            std::vector<FacePose> poses;
            {
                std::lock_guard lock(mutex);
                if (!firstFrameTime) firstFrameTime = captureTime;
                if (script) poses = script(captureTime - *firstFrameTime);
            }
            platform::FaceDetector::Faces faces;
            for (const auto& pose : poses) faces.push_back(pose.record());
            return platform::CMSampleBuffer::Attachments{
                {platform::kDetectedFacesAttachment, faces}};
        };
        platform::SimulatedCameraHardware::current()
            .camera(platform::AVCaptureDevice::Position::front)
            ->frameSource = std::move(source);
    }

    // A pending detector answer holds the screen, and the screen its detector, until the answer
    // comes: let the screen leave, its camera stop and the answers in flight arrive.
    void TearDown() override {
        if (root->presentedViewController()) root->dismiss(false);
        env.sim().runFor(1);
    }

    // Asks for a screen and presents it; returns once it has appeared.
    void present(std::vector<LivenessChecks> checks) {
        screen = LumoraApi::getNewLivenessDetection(host, LivenessParameters(checks), std::nullopt);
        root->present(screen, true);
        env.sim().runFor(0.5);
    }

    bool printedLine(const std::string& line) const {
        const auto& lines = printed.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    double now() const { return platform::currentDate(); }

    // A smile from 3 s to 5 s, a turn to the left from 6 s to 7.5 s, then the face held for the
    // photo: the screen lets tests advance 2 s after the first frame.
    static std::vector<FacePose> smileThenLeftTurn(double t) {
        FacePose pose;
        if (t >= 3 && t < 5) pose.smile = 0.95;
        if (t >= 6 && t < 7.5) pose.yaw = -40;
        return {pose};
    }

    platform::SimulatedEnvironment env;
    PrintCapture printed;
    std::mutex mutex;
    Script script;
    std::optional<double> firstFrameTime;
    std::shared_ptr<platform::UIWindow> window = std::make_shared<platform::UIWindow>();
    std::shared_ptr<platform::UIViewController> root =
        std::make_shared<platform::UIViewController>();
    std::shared_ptr<HostSpy> host = std::make_shared<HostSpy>();
    std::shared_ptr<LivenessDetectionViewController> screen;
};

}  // namespace lumora::testing
