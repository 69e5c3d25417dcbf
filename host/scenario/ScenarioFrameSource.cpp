/*
 * Supplies the scenario's camera frames. For each frame, sampleBuffer looks up the timeline at the
 * capture time minus origin, draws those faces with a renderer cached per frame size, and wraps
 * the pixels and the timeline's attachments in a sample buffer. One mutex guards the renderer
 * cache and the weak list that measures the peak of frames alive at once, because sessions call in
 * from their capture threads.
 */
#include "host/scenario/ScenarioFrameSource.h"

#include <algorithm>

namespace host {

ScenarioFrameSource::ScenarioFrameSource(const Scenario& scenario)
    : timeline_(scenario.timeline),
      frameRate_(scenario.camera.fps),
      dimensions_{scenario.camera.width, scenario.camera.height} {}

platform::CMSampleBufferRef ScenarioFrameSource::sampleBuffer(
    double captureTime, platform::CMVideoDimensions dimensions) {
    ++framesTaken;
    // A frame captured at 1000.5 with origin 1000.0 shows the timeline at 0.5 s. While origin is
    // still 0, the lookup time is the raw capture time.
    Timeline::Answer answer = timeline_.at(captureTime - origin.load());
    auto pixels = renderer_(dimensions).render(answer.faces);
    hold_(pixels);
    return platform::CMSampleBuffer::make(std::move(pixels), captureTime, answer.attachments());
}

const SceneRenderer& ScenarioFrameSource::renderer_(platform::CMVideoDimensions dimensions) {
    // The background of each size is drawn once; sessions ask from their capture threads.
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty pointer the first time a size is asked for, so each size's
    // renderer is built once, under the lock.
    auto& renderer = renderers_[{dimensions.width, dimensions.height}];
    if (!renderer) renderer = std::make_unique<SceneRenderer>(dimensions.width, dimensions.height);
    return *renderer;
}

void ScenarioFrameSource::hold_(const std::shared_ptr<const platform::CVPixelBuffer>& pixels) {
    if (!pixels) return;
    std::lock_guard lock(mutex_);
    // Expired entries are dropped first, so the size after the push counts the frames still alive
    // plus this one.
    std::erase_if(held_, [](const auto& frame) { return frame.expired(); });
    held_.push_back(pixels);
    heldPeak_ = std::max(heldPeak_, held_.size());
}

long ScenarioFrameSource::framesHeldPeak() const {
    std::lock_guard lock(mutex_);
    return long(heldPeak_);
}

}  // namespace host
