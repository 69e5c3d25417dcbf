#pragma once

#include <functional>
#include <memory>

#include "host/run/EventLog.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewControllerDelegate.h"

namespace host {

// What the host does when the capture screen calls it back: it logs the report and keeps the
// outcome and the pictures. It holds the screen only weakly; the screen holds it.
class HostDelegate : public lumora::LivenessDetectionViewControllerDelegate {
  public:
    enum class Outcome { none, finished, aborted };

    explicit HostDelegate(EventLog& log) : log_(log) {}

    std::weak_ptr<lumora::LivenessDetectionViewController> screen;
    // Runs first in every callback, so that what changed on the screen before it is logged first.
    std::function<void()> beforeReport;

    // Main thread only, like the callbacks.
    Outcome outcome = Outcome::none;
    std::shared_ptr<platform::UIImage> photo;
    std::shared_ptr<platform::UIImage> croppedPhoto;

    void livenessDetectionDidFinish(lumora::LivenessDetectionViewController& viewController,
                                    std::shared_ptr<platform::UIImage> photo,
                                    std::shared_ptr<platform::UIImage> croppedPhoto) override;
    void livenessDetectionDidAbort(
        lumora::LivenessDetectionViewController& viewController) override;
    void livenessDetectionDidStartTest(lumora::LivenessDetectionViewController& viewController,
                                       std::int64_t testIndex) override;

  private:
    // Whether the report comes from the screen this host presented.
    bool isOurs_(const lumora::LivenessDetectionViewController& viewController) const;

    EventLog& log_;
};

}  // namespace host
