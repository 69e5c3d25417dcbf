#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/FaceDetection/FaceDetector.h"

namespace platform {

// Attachments through which a frame source tells the recorded-faces detector what to answer.
// The faces of the frame: a FaceDetector::Faces (std::vector<DetectedFaceRef>).
inline constexpr const char* kDetectedFacesAttachment = "LumoraDetectedFaces";
// Marks the frame as one the detector fails on: a std::string, the error's description. It wins
// over a faces attachment on the same frame.
inline constexpr const char* kDetectionErrorAttachment = "LumoraDetectionError";

// The face detector backend that replays recorded or scripted faces: it answers each frame with
// the faces attached to its sample buffer (none attached: no faces). It reads the attachment on a
// serial queue of its own and answers on the main queue, each answer the latency of
// SimulatedFaceDetectorSettings after its submission, and never before an earlier answer.
class RecordedFacesDetector : public FaceDetector,
                              public std::enable_shared_from_this<RecordedFacesDetector> {
  public:
    static std::shared_ptr<RecordedFacesDetector> make(const FaceDetectorOptions& options);

    void detect(const DetectorImage& image, Completion completion) override;

    explicit RecordedFacesDetector(const FaceDetectorOptions& options);

  private:
    struct DeliveryTicket_;
    struct Answer {
        std::optional<Faces> faces;
        std::shared_ptr<const FaceDetectionError> error;
        Completion completion;
    };

    static Answer answerFor_(const DetectorImage& image);
    void deliverNext_();
    // Drops the oldest answer unanswered: its delivery was dropped with a runtime that ended.
    void discardNext_();

    const std::shared_ptr<DispatchQueue> queue_;
    const std::shared_ptr<DispatchQueue> mainQueue_;
    std::mutex mutex_;
    double lastDue_ = 0;        // when the latest submission is answered
    std::deque<Answer> ready_;  // read, not yet delivered; in submission order
};

}  // namespace platform
