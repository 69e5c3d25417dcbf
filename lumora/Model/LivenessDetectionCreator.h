#pragma once

#include <memory>
#include <optional>

#include "lumora/Model/Parameters.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewControllerDelegate.h"

namespace lumora {

// Builds capture screens for LumoraApi. Keeps nothing between calls.
class LivenessDetectionCreator {
  public:
    LivenessDetectionCreator() = default;
    virtual ~LivenessDetectionCreator() = default;

    // A new screen over the host's checks, holding `delegate` strongly (a host delegate that
    // keeps the screen must keep it weakly), presented full screen. The first test's start is
    // announced while the screen is built, before the delegate is set, so the host never hears
    // of it; every later start reaches it. Main thread.
    static std::shared_ptr<LivenessDetectionViewController> create(
        std::shared_ptr<LivenessDetectionViewControllerDelegate> delegate,
        const LivenessParameters& livenessParameters,
        std::optional<FaceDetectionParameters> detectionParameters);
};

}  // namespace lumora
