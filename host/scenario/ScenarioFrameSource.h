#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "host/scenario/Scenario.h"
#include "host/scenario/SceneRenderer.h"
#include "host/scenario/Timeline.h"
#include "platform/AVFoundation/FrameSource.h"

namespace host {

// The camera of a scenario: frame k of a running session is captured at the session's start +
// k / fps, carries the timeline's faces at that moment (seconds since `origin`) as the recorded-
// faces detector's attachments, and shows the scene drawn from them.
class ScenarioFrameSource : public platform::FrameSource {
  public:
    explicit ScenarioFrameSource(const Scenario& scenario);

    double frameRate() const override { return frameRate_; }
    platform::CMVideoDimensions nativeDimensions() const override { return dimensions_; }
    platform::CMSampleBufferRef sampleBuffer(double captureTime,
                                             platform::CMVideoDimensions dimensions) override;

    // The instant the scenario's clock starts (seconds since 1970): the screen's presentation.
    std::atomic<double> origin{0};
    // How many frames the cameras have taken.
    std::atomic<long> framesTaken{0};
    // The most frames whose pixels were alive at once (held by the camera, the detector or the
    // screen): a measure of the memory a run needs.
    long framesHeldPeak() const;

  private:
    const SceneRenderer& renderer_(platform::CMVideoDimensions dimensions);
    void hold_(const std::shared_ptr<const platform::CVPixelBuffer>& pixels);

    const Timeline timeline_;
    const double frameRate_;
    const platform::CMVideoDimensions dimensions_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, int>, std::unique_ptr<const SceneRenderer>> renderers_;
    std::vector<std::weak_ptr<const platform::CVPixelBuffer>> held_;
    std::size_t heldPeak_ = 0;
};

}  // namespace host
