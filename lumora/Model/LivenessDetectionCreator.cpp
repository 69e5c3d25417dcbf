/*
 * Builds a capture screen from the parameters, then gives it the parameters, its strong delegate
 * and full-screen presentation, in that order.
 */
#include "lumora/Model/LivenessDetectionCreator.h"

namespace lumora {

std::shared_ptr<LivenessDetectionViewController> LivenessDetectionCreator::create(
    std::shared_ptr<LivenessDetectionViewControllerDelegate> delegate,
    const LivenessParameters& livenessParameters,
    std::optional<FaceDetectionParameters> detectionParameters) {
    auto screen =
        LivenessDetectionViewController::create(livenessParameters, std::move(detectionParameters));
    screen->livenessParameters = livenessParameters;
    // Set only after the screen is built, so anything reported during construction reaches no host
    // delegate.
    screen->delegate = std::move(delegate);
    screen->modalPresentationStyle = platform::UIModalPresentationStyle::fullScreen;
    return screen;
}

}  // namespace lumora
