#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lumora/Model/Parameters.h"
#include "platform/Foundation/Bundle.h"

namespace lumora {

// Declared only: the analytics record includes this header, and the screen includes the record.
class LivenessDetectionViewController;
class LivenessDetectionViewControllerDelegate;

// The library's public entry class. Its members belong to the class; nothing is cached.
class LumoraApi {
  public:
    LumoraApi() = default;

    // The framework bundle, which holds the library's resources.
    static std::shared_ptr<platform::Bundle> bundle();

    // "CFBundleShortVersionString" of the bundle's info dictionary (Info.json) when it is a
    // string, else "0.0.0".
    static std::string shortVersion();

    // shortVersion, then "(", "CFBundleVersion" when it is a string (else "0"), and ")".
    static std::string longVersion();

    // A new capture screen over the host's checks, to be presented (it is set to full screen) and
    // held by the host while the capture lasts. Absent detection parameters give the defaults.
    // The screen holds `delegate` strongly, so a delegate that refers to the screen must do so
    // weakly. Main thread.
    static std::shared_ptr<LivenessDetectionViewController> getNewLivenessDetection(
        std::shared_ptr<LivenessDetectionViewControllerDelegate> delegate,
        const LivenessParameters& livenessParameters,
        std::optional<FaceDetectionParameters> detectionParameters);
};

}  // namespace lumora
