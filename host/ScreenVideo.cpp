/*
 * Records the window as a video. update snapshots the window on the caller's thread when the frame
 * count advances; the drawer queue renders the snapshot and hands it to the encoder queue, which
 * appends it with its time. begin must come before update. Both finish and the destructor drain
 * the drawer before the encoder, because drawer tasks post to the encoder.
 */
#include "host/ScreenVideo.h"

#include "platform/Rendering/ScreenSnapshot.h"

namespace host {

ScreenVideo::ScreenVideo(std::unique_ptr<ScreenVideoWriter> writer, double scale,
                         bool keepEveryPicture)
    : keepEveryPicture_(keepEveryPicture), renderer_(scale), writer_(std::move(writer)) {}

ScreenVideo::~ScreenVideo() {
    drawer_.drain();
    encoder_.drain();
}

void ScreenVideo::begin(platform::UIWindow& window, Clock clock) {
    window_ = &window;
    clock_ = std::move(clock);
}

void ScreenVideo::update(long frames) {
    // Only a higher frame count takes a snapshot; repeated counts and counts that go back are
    // ignored.
    if (!window_ || frames <= frames_) return;
    frames_ = frames;
    auto snapshot = platform::ScreenSnapshot::take(*window_);
    // The time is read when the snapshot is taken, so queue delays do not shift the picture in the
    // video.
    double t = clock_();
    drawer_.post(
        [this, snapshot, t] {
            auto picture = std::make_shared<platform::ScreenPicture>(renderer_.draw(*snapshot));
            encoder_.post(
                [this, picture, t] {
                    writer_->append(*picture, t);
                    // pictures_ is updated on the encoder's thread after each append.
                    pictures_ = writer_->pictureCount();
                },
                true);
        },
        keepEveryPicture_);
}

std::optional<std::string> ScreenVideo::finish() {
    drawer_.drain();
    encoder_.drain();
    return writer_->finish();
}

}  // namespace host
