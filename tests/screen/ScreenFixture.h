#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lumora/Model/Parameters.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIWindow.h"
#include "support/PrintCapture.h"

namespace lumora::testing {

// A capture screen in virtual time, on a device without cameras, so that no frame ever arrives
// and the tests drive the engine's callbacks themselves.
class ScreenFixture : public ::testing::Test {
  protected:
    ScreenFixture() { platform::SimulatedCameraHardware::current().removeAllDevices(); }

    static std::shared_ptr<LivenessDetectionViewController> make(
        std::vector<LivenessChecks> checks = {LivenessChecks::smileDetection}) {
        return LivenessDetectionViewController::create(LivenessParameters(checks));
    }

    // Loads the screen's view and lets it appear in a window.
    std::shared_ptr<LivenessDetectionViewController> shown(std::vector<LivenessChecks> checks = {
                                                               LivenessChecks::smileDetection}) {
        auto screen = make(std::move(checks));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        env.sim().runFor(0.1);
        return screen;
    }

    // Runs the staged start of a first frame until instructions may animate (tests may not yet
    // advance).
    void letInstructionsAnimate(LivenessDetectionViewController& screen) {
        screen.livenessProcessFirstFrame();
        env.sim().runFor(LivenessDetectionViewController::APPEARING_DELAY +
                         LivenessDetectionViewController::CIRCLE_FRAME_DELAY);
    }

    platform::SimulatedEnvironment env;
    PrintCapture printed;
    std::shared_ptr<platform::UIWindow> window = std::make_shared<platform::UIWindow>();
};

}  // namespace lumora::testing
