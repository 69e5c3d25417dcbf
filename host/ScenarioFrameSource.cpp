/*
 * Produces camera frames from a scenario. Each request looks up the timeline at the capture time
 * measured from origin, draws that instant's faces with a renderer cached per frame size, and
 * wraps the pixels with the timeline's attachments.
 */
#include "host/ScenarioFrameSource.h"

namespace host {

ScenarioFrameSource::ScenarioFrameSource(const Scenario& scenario)
    : timeline_(scenario.timeline),
      frameRate_(scenario.camera.fps),
      dimensions_{scenario.camera.width, scenario.camera.height} {}

platform::CMSampleBufferRef ScenarioFrameSource::sampleBuffer(
    double captureTime, platform::CMVideoDimensions dimensions) {
    ++framesTaken;
    // Capture time minus origin gives scenario time: captureTime 12.5 with origin 10 reads the
    // timeline at 2.5.
    Timeline::Answer answer = timeline_.at(captureTime - origin.load());
    auto pixels = renderer_(dimensions).render(answer.faces);
    return platform::CMSampleBuffer::make(std::move(pixels), captureTime, answer.attachments());
}

const SceneRenderer& ScenarioFrameSource::renderer_(platform::CMVideoDimensions dimensions) {
    // The background of each size is drawn once; sessions ask from their capture threads.
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty entry for a new size, which is filled on first use, so each size
    // is built only once.
    auto& renderer = renderers_[{dimensions.width, dimensions.height}];
    if (!renderer) renderer = std::make_unique<SceneRenderer>(dimensions.width, dimensions.height);
    return *renderer;
}

}  // namespace host
