#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/screen/BackgroundWorker.h"
#include "host/screen/ScreenObserver.h"
#include "host/screen/ScreenVideoWriter.h"
#include "platform/Rendering/ScreenRenderer.h"

namespace host {

// A video of the screen: one picture for each camera frame, drawn by two threads in turn and
// encoded in order on a third while the run goes on. A run in virtual time waits for room in
// their queues, so the video holds every picture; a real-time run never waits and skips the
// pictures that the drawing cannot keep up with.
class ScreenVideo : public ScreenObserver {
  public:
    ScreenVideo(std::unique_ptr<ScreenVideoWriter> writer, double scale, bool keepEveryPicture);
    ~ScreenVideo() override;

    void begin(platform::UIWindow& window, Clock clock) override;
    void update(long frames) override;
    void event(const Event&) override {}
    void end() override {}

    // After the run: waits for the pictures in flight and completes the file; an error naming
    // it, or nothing.
    std::optional<std::string> finish();
    // Pictures encoded so far; any thread.
    long pictures() const { return pictures_.load(); }

    static constexpr std::size_t kQueued = 3;   // pictures waiting at each stage
    static constexpr std::size_t kDrawers = 2;  // drawing takes longer than encoding

  private:
    const bool keepEveryPicture_;
    platform::UIWindow* window_ = nullptr;
    Clock clock_;
    long frames_ = 0;
    std::atomic<long> pictures_{0};
    std::unique_ptr<ScreenVideoWriter> writer_;  // the encoding thread's
    // Each drawing thread with its own renderer; pictures go to them in turn.
    struct Drawer {
        explicit Drawer(double scale) : renderer(scale) {}
        platform::ScreenRenderer renderer;
        BackgroundWorker worker{kQueued};
    };
    std::vector<std::unique_ptr<Drawer>> drawers_;
    std::size_t next_ = 0;
    // Takes the pictures in the order they were asked for, each once drawn; it stops first.
    BackgroundWorker encoder_{kQueued};
};

}  // namespace host
