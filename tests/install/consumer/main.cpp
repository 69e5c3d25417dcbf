// A host built against an installed Lumora: it asks for a capture screen, presents it for a
// few seconds of virtual time and reads the analytics record.
#include <cstdio>
#include <memory>

#include "lumora/LumoraApi.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIWindow.h"

namespace {

class Host : public lumora::LivenessDetectionViewControllerDelegate {
  public:
    void livenessDetectionDidFinish(lumora::LivenessDetectionViewController&,
                                    std::shared_ptr<platform::UIImage>,
                                    std::shared_ptr<platform::UIImage>) override {}
    void livenessDetectionDidAbort(lumora::LivenessDetectionViewController&) override {}
};

}  // namespace

int main() {
    platform::SimulatedEnvironment environment;
    auto window = std::make_shared<platform::UIWindow>();
    auto root = std::make_shared<platform::UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    environment.sim().runUntilIdle();  // the host's own screen appears

    auto screen = lumora::LumoraApi::getNewLivenessDetection(
        std::make_shared<Host>(),
        lumora::LivenessParameters({lumora::LivenessChecks::smileDetection}), std::nullopt);
    root->present(screen, true);
    environment.sim().runFor(3);

    auto record = screen->analytics();
    std::printf("%s %s\n", lumora::LumoraApi::longVersion().c_str(), record.description().c_str());
    // The version comes from the installed bundle's info dictionary; "0.0.0" means it was not
    // found.
    bool ok = lumora::LumoraApi::shortVersion() != "0.0.0" &&
              record.capture_status == lumora::LumoraAnalytics::CaptureStatus::EXECUTING &&
              screen->isViewLoaded();
    // Closing the screen stops its camera; the detector's answers in flight then arrive.
    root->dismiss(false);
    environment.sim().runUntilIdle();
    return ok ? 0 : 1;
}
