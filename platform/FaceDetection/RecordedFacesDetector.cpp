#include "platform/FaceDetection/RecordedFacesDetector.h"

#include <algorithm>
#include <any>

#include "platform/Foundation/Environment.h"
#include "platform/Simulation/SimulatedFaceDetectorSettings.h"

namespace platform {

namespace {
std::shared_ptr<const FaceDetectionError> errorWith(std::string description) {
    return std::make_shared<const FaceDetectionError>(FaceDetectionError{std::move(description)});
}
}  // namespace

// One pending delivery. Dropped without running (the environment ended first), it discards its
// answer, whose completion may hold the detector's owner: kept, it would keep them all alive.
struct RecordedFacesDetector::DeliveryTicket_ {
    explicit DeliveryTicket_(std::shared_ptr<RecordedFacesDetector> detector)
        : detector(std::move(detector)) {}
    ~DeliveryTicket_() {
        if (!delivered) detector->discardNext_();
    }
    std::shared_ptr<RecordedFacesDetector> detector;
    bool delivered = false;
};

std::shared_ptr<RecordedFacesDetector> RecordedFacesDetector::make(
    const FaceDetectorOptions& options) {
    return std::make_shared<RecordedFacesDetector>(options);
}

RecordedFacesDetector::RecordedFacesDetector(const FaceDetectorOptions& options)
    : FaceDetector(options),
      queue_(DispatchQueue::make("com.lumora.RecordedFacesDetector")),
      mainQueue_(DispatchQueue::main()) {}

void RecordedFacesDetector::detect(const DetectorImage& image, Completion completion) {
    auto& environment = Environment::current();
    const double submitted = environment.runtime().monotonicNow();
    const double latency = environment.service<SimulatedFaceDetectorSettings>().latency.load();
    std::lock_guard lock(mutex_);
    // A shorter latency than an earlier submission's must not overtake its answer.
    const double due = std::max(submitted + latency, lastDue_);
    lastDue_ = due;
    // Queued under the lock, so the queue's order is the order of the due times.
    queue_->async([self = shared_from_this(), image, completion = std::move(completion), due] {
        Answer answer = answerFor_(image);
        answer.completion = std::move(completion);
        {
            std::lock_guard lock(self->mutex_);
            self->ready_.push_back(std::move(answer));
        }
        const double delay = std::max(0.0, due - monotonicTime());
        self->mainQueue_->asyncAfter(delay, [ticket = std::make_shared<DeliveryTicket_>(self)] {
            ticket->delivered = true;
            ticket->detector->deliverNext_();
        });
    });
}

RecordedFacesDetector::Answer RecordedFacesDetector::answerFor_(const DetectorImage& image) {
    const auto& buffer = image.sampleBuffer;
    if (!buffer) return {std::nullopt, errorWith("The image has no sample buffer."), {}};
    if (const std::any* failure = buffer->attachment(kDetectionErrorAttachment)) {
        const auto* description = std::any_cast<std::string>(failure);
        return {std::nullopt, errorWith(description ? *description : "Face detection failed."), {}};
    }
    const std::any* attached = buffer->attachment(kDetectedFacesAttachment);
    if (!attached) return {Faces{}, nullptr, {}};
    const auto* faces = std::any_cast<Faces>(attached);
    if (!faces)
        return {std::nullopt, errorWith("The faces attachment holds no list of faces."), {}};
    if (std::find(faces->begin(), faces->end(), nullptr) != faces->end()) {
        return {std::nullopt, errorWith("The faces attachment holds an empty face record."), {}};
    }
    return {*faces, nullptr, {}};
}

void RecordedFacesDetector::deliverNext_() {
    // Every delivery takes the oldest answer, so answers keep submission order even when two
    // deliveries fall due at the same instant.
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        answer = std::move(ready_.front());
        ready_.pop_front();
    }
    if (answer.completion) answer.completion(std::move(answer.faces), std::move(answer.error));
}

void RecordedFacesDetector::discardNext_() {
    Answer dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    if (ready_.empty()) return;
    dropped = std::move(ready_.front());
    ready_.pop_front();
}

}  // namespace platform
