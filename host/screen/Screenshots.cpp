#include "host/screen/Screenshots.h"

#include <algorithm>
#include <string_view>

#include "host/run/CaptureScreen.h"
#include "host/run/RunOutput.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/Foundation/Environment.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/PNGEncoder.h"
#include "platform/UIKit/UIWindow.h"

namespace host {

std::unique_ptr<Screenshots> Screenshots::create(const std::filesystem::path& folder, double scale,
                                                 std::string& error) {
    if (auto fault = RunOutput::prepare(folder)) {
        error = *fault;
        return nullptr;
    }
    // Pictures that a killed run was writing are not left beside the others for good.
    RunOutput::removeStaleTemporaries(
        folder, [](const std::string& name) { return name.ends_with(".png"); });
    return std::unique_ptr<Screenshots>(new Screenshots(folder, scale));
}

Screenshots::Screenshots(std::filesystem::path folder, double scale)
    : folder_(std::move(folder)), renderer_(scale) {}

Screenshots::~Screenshots() {
    worker_.drain();
}

void Screenshots::begin(platform::UIWindow& window, Clock clock) {
    window_ = &window;
    clock_ = std::move(clock);
}

namespace {

// How much of a view shows at `time`: its presentation alpha and its superviews', 0 when it or
// one of them is hidden.
double shownAlpha(const platform::UIView& view, double time) {
    double alpha = 1;
    for (const platform::UIView* v = &view; v; v = v->superview().get()) {
        if (v->isHidden) return 0;
        alpha *= std::clamp(double(v->presentationAlpha(time)), 0.0, 1.0);
    }
    return alpha;
}

// Whether the view, or a view it lies in, moves or fades at `time`.
bool animating(const platform::UIView* view, double time) {
    for (; view; view = view->superview().get()) {
        if (view->isAnimating(time)) return true;
    }
    return false;
}

// A text can be read, and the mark is seen, from these strengths on.
constexpr double kReadable = 0.9;
constexpr double kSeen = 0.5;

}  // namespace

ScreenshotMoments::Shown Screenshots::shown_() const {
    ScreenshotMoments::Shown shown;
    shown.still = !window_->isTransitioning();
    auto screen = CaptureScreen::of(*window_);
    if (!screen) return shown;
    double now = platform::monotonicTime();
    auto flash = screen->customFlashView.lock();
    shown.flash = flash && !flash->isHidden;
    auto mark = screen->correctImage.lock();
    shown.mark = mark && shownAlpha(*mark, now) >= kSeen;
    auto label = screen->instructionsLabel.lock();
    if (label && label->text && shownAlpha(*label, now) >= kReadable) {
        shown.instruction = label->text;
        // The line's own fades, and the cross-fade between the no-face and face looks.
        auto noFace = screen->noFaceView.lock();
        auto brackets = screen->faceSquareFrame.lock();
        shown.settled = !animating(label.get(), now) && !animating(noFace.get(), now) &&
                        !animating(brackets.get(), now) &&
                        !animating(screen->circleFrame.get(), now);
    }
    // The screen closes by sliding away, and on success first fades its picture out after the
    // flash.
    auto preview = screen->previewView.lock();
    shown.closing = screen->isBeingDismissed() || (shown.flash && preview && preview->alpha <= 0);
    return shown;
}

void Screenshots::update(long) {
    if (!window_) return;
    take_(moments_.due(clock_(), shown_()));
}

void Screenshots::end() {
    if (window_) take_(moments_.end(clock_(), shown_()));
}

void Screenshots::take_(const std::vector<std::string>& names) {
    if (names.empty()) return;
    auto snapshot = platform::ScreenSnapshot::take(*window_);
    worker_.post(
        [this, snapshot, names] {
            auto picture = renderer_.draw(*snapshot);
            for (const auto& name : names) write_(name, picture);
        },
        true);
}

void Screenshots::write_(const std::string& name, const platform::ScreenPicture& picture) {
    auto image = platform::CGImage::make(picture.width, picture.height,
                                         {picture.bgra.begin(), picture.bgra.end()});
    auto png = image ? platform::PNGEncoder::encode(*image) : std::nullopt;
    std::optional<std::string> fault =
        (folder_ / name).string() + ": cannot be written (the picture cannot be encoded)";
    if (png) {
        std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
        fault = RunOutput::writeFile(folder_, name, bytes);
    }
    std::lock_guard lock(mutex_);
    if (fault) errors_.push_back(*fault);
}

std::vector<std::string> Screenshots::finish() {
    worker_.drain();
    std::lock_guard lock(mutex_);
    return errors_;
}

}  // namespace host
