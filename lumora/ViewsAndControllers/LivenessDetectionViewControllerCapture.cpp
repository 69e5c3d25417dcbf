// The capture screen's frame pipeline, staged start, success sequence and abort.
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"

namespace lumora {

// ---- Frame pipeline ----

void LivenessDetectionViewController::captureOutput(
    const std::shared_ptr<platform::AVCaptureOutput>&, const platform::CMSampleBufferRef&,
    const std::shared_ptr<platform::AVCaptureConnection>&) {}

void LivenessDetectionViewController::processBuffer(const platform::CMSampleBufferRef&,
                                                    FrameCallback) {}

platform::UIImage::Orientation LivenessDetectionViewController::imageOrientation(
    std::optional<platform::UIDeviceOrientation>, platform::AVCaptureDevice::Position) {
    return platform::UIImage::Orientation::up;
}

// ---- Engine callbacks: test starts and the staged start ----

void LivenessDetectionViewController::livenessProcessWillStartSingleTest(std::int64_t) {}

void LivenessDetectionViewController::livenessProcessFirstFrame() {}

bool LivenessDetectionViewController::livenessProcessCanAdvance() {
    return canAdvanceTests;
}

// ---- Success and abort ----

void LivenessDetectionViewController::finishLivenessDetection() {}

void LivenessDetectionViewController::closeButtonTapp(platform::UIView&) {}

void LivenessDetectionViewController::animateFlash(AnimationCompletion) {}

std::shared_ptr<platform::UIImage> LivenessDetectionViewController::cropFaceImage(
    const std::shared_ptr<platform::UIImage>&, const platform::DetectedFace&) {
    return nullptr;
}

std::shared_ptr<platform::UIImage> LivenessDetectionViewController::resizeImage(
    const std::shared_ptr<platform::UIImage>&, platform::CGSize) {
    return nullptr;
}

float LivenessDetectionViewController::getQualityFaceScore(
    const platform::DetectedFace&, const std::shared_ptr<platform::UIImage>&,
    const std::shared_ptr<platform::UIImage>&) {
    return 0;
}

platform::CGFloat LivenessDetectionViewController::getScoreForFacePositionInPhoto(
    const platform::DetectedFace&, const std::shared_ptr<platform::UIImage>&,
    const std::shared_ptr<platform::UIImage>&) {
    return 0;
}

platform::CGFloat LivenessDetectionViewController::getAreaOccupiedByfaceInPercentage(
    const platform::DetectedFace&, const std::shared_ptr<platform::UIImage>&) {
    return 0;
}

void LivenessDetectionViewController::resetLivenessProcess() {}

void LivenessDetectionViewController::photoReviewAccepted() {}

void LivenessDetectionViewController::photoReviewRejected() {}

void LivenessDetectionViewController::showPhotoReview(const std::shared_ptr<platform::UIImage>&) {}

}  // namespace lumora
