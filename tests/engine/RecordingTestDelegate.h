#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "lumora/Model/LivenessTests/LivenessTest.h"

namespace lumora::testing {

// A LivenessTestDelegate that keeps every report, for driving a test without a process.
class RecordingTestDelegate : public LivenessTestDelegate {
  public:
    struct Report {
        Localization::Keys key;
        float progress;
    };

    void receiveTestInstructions(Localization::Keys instructionKey, float progress) override {
        reports.push_back({instructionKey, progress});
    }
    void setFinalPhotoFrame(std::shared_ptr<platform::UIImage>) override { ++photos; }

    // The reports since the last call, cleared.
    std::vector<Report> take() { return std::exchange(reports, {}); }

    std::vector<Report> reports;
    int photos = 0;
};

// A face with the given yaw and smiling probability; the tests read nothing else.
inline platform::DetectedFaceRef faceWith(double yaw, double smile = 0) {
    auto face = std::make_shared<platform::DetectedFace>();
    face->yaw = yaw;
    face->smileLikelihood = smile;
    return face;
}

}  // namespace lumora::testing
