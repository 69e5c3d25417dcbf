#pragma once

#include <vector>

#include "host/scenario/Scenario.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/FaceDetection/DetectedFace.h"

namespace host {

// What the scripted face detector answers for a frame captured at a given time.
//
// Before the first keyframe a frame holds no face. From a keyframe's instant until the next, a face
// whose trackId is in both keyframes has each number interpolated linearly (an eye, or a given
// box, present in only one of them holds the earlier keyframe's value); every other face of the
// earlier keyframe holds unchanged, in that keyframe's order. After an error keyframe every frame
// until the next keyframe is answered with an error.
class Timeline {
  public:
    struct Answer {
        bool error = false;
        std::vector<platform::DetectedFace> faces;

        // The sample-buffer attachments that make the recorded-faces detector give this answer.
        platform::CMSampleBuffer::Attachments attachments() const;
    };

    // `keyframes` in strictly increasing t, as the scenario parser guarantees.
    explicit Timeline(std::vector<Keyframe> keyframes) : keyframes_(std::move(keyframes)) {}

    Answer at(double t) const;

    // The detector's record of one face. A face without a box gets a square around its eyes,
    // three eye distances wide and centred between them; with fewer than two eyes, an empty box.
    static platform::DetectedFace record(const ScenarioFace& face);

  private:
    std::vector<Keyframe> keyframes_;
};

}  // namespace host
