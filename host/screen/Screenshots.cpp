#include "host/screen/Screenshots.h"

#include <string_view>

#include "host/run/CaptureScreen.h"
#include "host/run/RunOutput.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/CoreGraphics/CGImage.h"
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

bool Screenshots::flashShows_() const {
    auto screen = CaptureScreen::of(*window_);
    auto flash = screen ? screen->customFlashView.lock() : nullptr;
    return flash && !flash->isHidden;
}

void Screenshots::update(long) {
    if (!window_) return;
    take_(moments_.due(clock_(), !window_->isTransitioning(), flashShows_()));
}

void Screenshots::end() {
    if (window_) take_(moments_.end(clock_()));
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
    auto image = platform::CGImage::make(picture.width, picture.height, picture.bgra);
    auto png = image ? platform::PNGEncoder::encode(*image) : std::nullopt;
    std::optional<std::string> fault =
        (folder_ / name).string() + ": cannot be written (the picture cannot be encoded)";
    if (png) {
        std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
        fault = RunOutput::writeFile(folder_, name, bytes);
    }
    std::lock_guard lock(mutex_);
    if (fault && !error_) error_ = fault;
}

std::optional<std::string> Screenshots::finish() {
    worker_.drain();
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace host
