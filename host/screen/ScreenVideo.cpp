#include "host/screen/ScreenVideo.h"

#include <future>

#include "platform/Rendering/ScreenSnapshot.h"

namespace host {

ScreenVideo::ScreenVideo(std::unique_ptr<ScreenVideoWriter> writer, double scale,
                         bool keepEveryPicture)
    : keepEveryPicture_(keepEveryPicture), writer_(std::move(writer)) {
    for (std::size_t i = 0; i < kDrawers; ++i) drawers_.push_back(std::make_unique<Drawer>(scale));
}

ScreenVideo::~ScreenVideo() {
    encoder_.drain();
}

void ScreenVideo::begin(platform::UIWindow& window, Clock clock) {
    window_ = &window;
    clock_ = std::move(clock);
}

void ScreenVideo::update(long frames) {
    if (!window_ || frames <= frames_) return;
    frames_ = frames;
    auto snapshot = platform::ScreenSnapshot::take(*window_);
    double t = clock_();
    // The encoder waits on the picture's promise, so drawing finishes first whatever the order.
    auto promise = std::make_shared<std::promise<platform::ScreenPicture>>();
    auto& drawer = *drawers_[next_];
    bool drawn = drawer.worker.post(
        [promise, snapshot, &renderer = drawer.renderer] {
            promise->set_value(renderer.draw(*snapshot));
        },
        keepEveryPicture_);
    if (!drawn) return;
    next_ = (next_ + 1) % drawers_.size();
    // A picture the encoder has no room for is drawn in vain, and skipped.
    encoder_.post(
        [this, picture = promise->get_future().share(), t] {
            writer_->append(picture.get(), t);
            pictures_ = writer_->pictureCount();
        },
        keepEveryPicture_);
}

std::optional<std::string> ScreenVideo::finish() {
    encoder_.drain();
    return writer_->finish();
}

}  // namespace host
