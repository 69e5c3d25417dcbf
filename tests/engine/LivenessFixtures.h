#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumora/Model/LivenessProcessDelegate.h"
#include "lumora/Model/LivenessTests/LivenessTest.h"
#include "platform/CoreMedia/CMSampleBuffer.h"
#include "platform/FaceDetection/DetectedFace.h"

namespace lumora::testing {

// Records every report of the process (and, as a test delegate, of a test run on its own) in
// the order it arrives.
class RecordingDelegate : public LivenessProcessDelegate, public LivenessTestDelegate {
  public:
    std::vector<std::string> events;
    std::vector<std::pair<Localization::Keys, float>> instructions;
    std::vector<std::shared_ptr<platform::UIImage>> photos;
    bool canAdvance = true;
    // Runs after each event is recorded.
    std::function<void(const std::string&)> onEvent;

    void livenessProcessReceive(Localization::Keys key, float progress) override {
        receiveTestInstructions(key, progress);
    }
    void livenessProcessFaceLost() override { record("faceLost"); }
    void livenessProcessHasValidFace(bool valid) override {
        record(valid ? "validFace" : "noValidFace");
    }
    void livenessProcessFaceFound() override { record("faceFound"); }
    void livenessProcessWillStartSingleTest(std::int64_t index) override {
        record("willStart " + std::to_string(index));
    }
    void livenessProcessFinishedSingleTest(std::int64_t index) override {
        record("finished " + std::to_string(index));
    }
    void livenessProcessFinishedAllTestsSuccessfully() override { record("allFinished"); }
    void livenessProcessFirstFrame() override { record("firstFrame"); }
    bool livenessProcessCanAdvance() override { return canAdvance; }

    void receiveTestInstructions(Localization::Keys key, float progress) override {
        instructions.emplace_back(key, progress);
        record(std::string(Localization::rawValue(key)));
    }
    void setFinalPhotoFrame(std::shared_ptr<platform::UIImage> photo) override {
        photos.push_back(std::move(photo));
        record("photo");
    }

    void record(const std::string& event) {
        events.push_back(event);
        if (onEvent) onEvent(event);
    }

    // The recorded events since the last call.
    std::vector<std::string> take() {
        instructions.clear();
        return std::exchange(events, {});
    }
};

// A test the caller finishes by hand; it records the faces it was handed.
class ScriptedTest : public LivenessTest {
  public:
    explicit ScriptedTest(int id = 0) : id(id) {}

    int id;
    bool finished = false;
    int resets = 0;
    std::vector<platform::DetectedFaceRef> faces;
    std::weak_ptr<LivenessTestDelegate> delegate;

    void setDelegate(std::weak_ptr<LivenessTestDelegate> d) override { delegate = std::move(d); }
    void handleFace(const platform::DetectedFaceRef& face,
                    const platform::CMSampleBufferRef&) override {
        if (!finished) faces.push_back(face);
    }
    void reset() override {
        finished = false;
        ++resets;
    }
    bool isFinished() const override { return finished; }
    bool isProcessing() const override { return false; }
};

// A face with both eyes `eyeDistance` pixels apart along y around (x, y), placed for a photo in
// an 800 × 600 frame with the defaults: eyes open, not smiling, head straight.
inline platform::DetectedFace readyFace(std::int64_t trackId = 1, double eyeDistance = 120,
                                        double x = 336, double y = 300) {
    platform::DetectedFace face;
    face.trackId = trackId;
    face.smileLikelihood = 0.1;
    face.leftEyeOpenLikelihood = 0.9;
    face.rightEyeOpenLikelihood = 0.9;
    face.landmarks = {{platform::LandmarkKind::rightEye, {x, y - eyeDistance / 2}},
                      {platform::LandmarkKind::leftEye, {x, y + eyeDistance / 2}}};
    return face;
}

inline platform::DetectedFaceRef share(platform::DetectedFace face) {
    return std::make_shared<const platform::DetectedFace>(std::move(face));
}

// A black BGRA frame; pixel (0, 0) carries `mark` in its blue byte so photos can be told apart.
inline platform::CMSampleBufferRef frame(int width = 800, int height = 600, std::uint8_t mark = 0) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    bytes[0] = mark;
    return platform::CMSampleBuffer::make(
        platform::CVPixelBuffer::make(width, height, std::size_t(width) * 4, std::move(bytes)));
}

}  // namespace lumora::testing
