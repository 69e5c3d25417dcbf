/*
 * Wraps another detector. Each frame is passed on unchanged, and each answer is logged as a faces
 * event before the original completion receives the same faces and error.
 */
#include "host/run/LoggingFaceDetector.h"

#include "host/run/FaceReading.h"

namespace host {

LoggingFaceDetector::LoggingFaceDetector(std::shared_ptr<platform::FaceDetector> detector,
                                         EventLog& log, const double& origin)
    : FaceDetector(detector->options), detector_(std::move(detector)), log_(log), origin_(origin) {}

void LoggingFaceDetector::detect(const platform::DetectorImage& image, Completion completion) {
    // Taken when the frame is submitted rather than when it is answered, so the time belongs to
    // the frame. A frame without a sample buffer gets 0.
    const double frameTime =
        image.sampleBuffer ? image.sampleBuffer->presentationTime() - origin_ : 0;
    detector_->detect(image, [&log = log_, frameTime, orientation = image.imageOrientation,
                              completion = std::move(completion)](
                                 std::optional<Faces> faces,
                                 std::shared_ptr<const platform::FaceDetectionError> error) {
        Json fields{{"frameTime", frameTime}};
        if (faces) {
            fields["faces"] = Json::array();
            for (const auto& face : *faces) {
                fields["faces"].push_back(FaceReading::of(*face, orientation));
            }
        } else {
            // Without faces, the event carries the detector's error description, or an empty
            // string when no error came either.
            fields["error"] = error ? error->localizedDescription : "";
        }
        log.record("faces", std::move(fields));
        if (completion) completion(std::move(faces), std::move(error));
    });
}

}  // namespace host
