/*
 * Each capture-screen callback runs beforeReport first and then logs its event. Only the first
 * finish or abort that the log takes in time, and that comes from the screen this host holds, sets
 * the outcome. A finish also keeps its two pictures. Later or foreign finishes and aborts are
 * still logged, while a test start is logged only from this host's screen.
 */
#include "host/run/HostDelegate.h"

namespace host {
namespace {

// A picture's size as [width, height], or null when there is no picture.
Json sizeOf(const std::shared_ptr<platform::UIImage>& image) {
    if (!image) return nullptr;
    auto size = image->size();
    return Json::array({size.width, size.height});
}

}  // namespace

void HostDelegate::livenessDetectionDidFinish(
    lumora::LivenessDetectionViewController& viewController,
    std::shared_ptr<platform::UIImage> photo, std::shared_ptr<platform::UIImage> croppedPhoto) {
    if (beforeReport) beforeReport();
    // A report after the run's end is not part of it, and decides nothing.
    bool inTime =
        log_.record("finished", {{"photo", sizeOf(photo)}, {"crop", sizeOf(croppedPhoto)}});
    if (!inTime || outcome != Outcome::none || !isOurs_(viewController)) return;
    this->photo = std::move(photo);
    this->croppedPhoto = std::move(croppedPhoto);
    outcome = Outcome::finished;
}

void HostDelegate::livenessDetectionDidAbort(
    lumora::LivenessDetectionViewController& viewController) {
    if (beforeReport) beforeReport();
    bool inTime = log_.record("aborted");
    if (!inTime || outcome != Outcome::none || !isOurs_(viewController)) return;
    outcome = Outcome::aborted;
}

void HostDelegate::livenessDetectionDidStartTest(
    lumora::LivenessDetectionViewController& viewController, std::int64_t testIndex) {
    if (beforeReport) beforeReport();
    if (isOurs_(viewController)) log_.record("testStarted", {{"index", testIndex}});
}

// Compares addresses with the weakly held screen. Once that screen is gone, lock() gives null, so
// no report counts as this host's.
bool HostDelegate::isOurs_(const lumora::LivenessDetectionViewController& viewController) const {
    return screen.lock().get() == &viewController;
}

}  // namespace host
