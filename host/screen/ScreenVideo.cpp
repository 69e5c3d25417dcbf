#include "host/screen/ScreenVideo.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Rendering/ScreenSnapshot.h"

namespace host {

ScreenVideo::ScreenVideo(std::unique_ptr<ScreenVideoWriter> writer, double scale,
                         bool keepEveryPicture)
    : keepEveryPicture_(keepEveryPicture), writer_(std::move(writer)) {
    for (std::size_t i = 0; i < kDrawers; ++i) drawers_.push_back(std::make_unique<Drawer>(scale));
}

ScreenVideo::~ScreenVideo() {
    *ticking_ = false;
    encoder_.drain();
}

void ScreenVideo::begin(platform::UIWindow& window, Clock clock) {
    window_ = &window;
    clock_ = std::move(clock);
    *ticking_ = true;
    // The first tick comes once the presentation has begun (it follows begin() at once).
    platform::DispatchQueue::main()->async([this, ticking = ticking_] {
        if (*ticking) tick_();
    });
}

void ScreenVideo::tick_() {
    double now = clock_();
    // A late tick on the wall clock skips the pictures it missed rather than catch up.
    constexpr double kMargin = 1e-6;  // the clock's sums may round below a tick's time
    nextTick_ = std::max(nextTick_, long(std::ceil((now - kMargin) * kPicturesPerSecond)));
    picture_(double(nextTick_) / kPicturesPerSecond);
    ++nextTick_;
    double delay = double(nextTick_) / kPicturesPerSecond - now;
    platform::DispatchQueue::main()->asyncAfter(delay, [this, ticking = ticking_] {
        if (*ticking) tick_();
    });
}

void ScreenVideo::end() {
    if (!*ticking_) return;
    *ticking_ = false;
    double now = clock_();
    if (now > lastPicture_ + 1e-6) picture_(now);
}

void ScreenVideo::picture_(double t) {
    lastPicture_ = t;
    auto snapshot = platform::ScreenSnapshot::take(*window_);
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
