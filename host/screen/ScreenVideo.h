#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/run/ScreenObserver.h"
#include "host/screen/BackgroundWorker.h"
#include "host/screen/ScreenVideoWriter.h"
#include "platform/Rendering/ScreenRenderer.h"

namespace host {

// A video of the screen, paced by the screen's own clock: a picture every 1/30 s of scenario time
// from the moment the screen is presented until the run's end, each showing the newest camera
// frame (or none), whatever the camera delivers. Pictures are drawn by two threads in turn and
// encoded in order on a third while the run goes on. A run in virtual time waits for room in
// their queues, so the video holds every picture and is the same on every run; a real-time run
// never waits and skips the pictures that the drawing cannot keep up with (the camera's frames
// never wait for the video).
class ScreenVideo : public ScreenObserver {
  public:
    ScreenVideo(std::unique_ptr<ScreenVideoWriter> writer, double scale, bool keepEveryPicture);
    ~ScreenVideo() override;

    void begin(platform::UIWindow& window, Clock clock) override;
    void update(long) override {}
    void event(const Event&) override {}
    // A last picture at the run's end, when it falls between two of the clock's.
    void end() override;

    // After the run: waits for the pictures in flight and completes the file; an error naming
    // it, or nothing.
    std::optional<std::string> finish();
    // Pictures encoded so far; any thread.
    long pictures() const { return pictures_.load(); }

    static constexpr std::size_t kQueued = 3;   // pictures waiting at each stage
    static constexpr std::size_t kDrawers = 2;  // drawing takes longer than encoding
    static constexpr int kPicturesPerSecond = 30;

  private:
    // On the main thread at tick `nextTick_`: its picture, and the next tick asked for.
    void tick_();
    void picture_(double t);

    const bool keepEveryPicture_;
    platform::UIWindow* window_ = nullptr;
    Clock clock_;
    long nextTick_ = 0;        // the next picture shows the screen at nextTick_ / 30 s
    double lastPicture_ = -1;  // scenario time of the last picture asked for
    // Cleared when the run ends or the video goes: a tick still waiting then does nothing.
    std::shared_ptr<bool> ticking_ = std::make_shared<bool>(false);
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
