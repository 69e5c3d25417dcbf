// The capture screen's frame pipeline, staged start, success sequence and abort.
#include <algorithm>
#include <cmath>

#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/FaceGeometry.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "lumora/ViewsAndControllers/PhotoReviewViewController.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/FaceDetection/DetectorImage.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/FloatConversion.h"
#include "platform/Foundation/Print.h"
#include "platform/Foundation/Timer.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIGraphics.h"
#include "platform/UIKit/UIWindow.h"

namespace lumora {

using platform::CGFloat;
using platform::CGRect;
using platform::CGSize;
using platform::UIImage;
using ImageOrientation = platform::UIImage::Orientation;

namespace {

// The size the host's face crop is fitted into.
constexpr CGSize kCroppedPhotoSize{480, 640};
constexpr double kFlashDuration = 1.0;
constexpr double kPreviewFadeDuration = 0.25;

}  // namespace

// ---- Frame pipeline ----

void LivenessDetectionViewController::captureOutput(
    const std::shared_ptr<platform::AVCaptureOutput>&,
    const platform::CMSampleBufferRef& sampleBuffer,
    const std::shared_ptr<platform::AVCaptureConnection>&) {
    processBuffer(sampleBuffer,
                  [self = self_()](const std::vector<platform::DetectedFaceRef>& faces,
                                   const platform::CMSampleBufferRef& frame) {
                      if (self->isAlertOn) return;
                      // The abort is being reported: no success road may start behind it.
                      if (self->closeButtonTapped_) return;
                      if (self->livenessProcess) self->livenessProcess->Handle(faces, frame);
                  });
}

void LivenessDetectionViewController::processBuffer(const platform::CMSampleBufferRef& sampleBuffer,
                                                    FrameCallback callback) {
    if (!detectionParameters()) {
        platform::fatalError(
            "You must call 'setDetectionParameters()' and initialize the face deteciton "
            "parameters");
    }
    auto process = livenessProcess;
    if (!process || process->finished) return;
    // Only this queue adds to the count and the main thread only takes from it, so a frame let
    // through here finds a free slot.
    if (framesInFlight_.load() >= kMaxFramesInFlight) {
        ++framesDropped_;
        return;
    }
    platform::DetectorImage image(sampleBuffer);
    image.imageOrientation =
        imageOrientation(std::nullopt, platform::AVCaptureDevice::Position::front);
    auto detector = faceDetector;
    if (!detector) return;
    ++framesInFlight_;
    const std::uint64_t stops = sessionStops_.load();
    detector->detect(image, [self = self_(), callback = std::move(callback), sampleBuffer, stops](
                                std::optional<platform::FaceDetector::Faces> faces,
                                std::shared_ptr<const platform::FaceDetectionError> error) {
        --self->framesInFlight_;
        // The camera stopped after this frame: the answer belongs to the time before the stop.
        if (self->sessionStops_.load() != stops) return;
        if (error || !faces) return;
        // An answer on its way when the engine finished is dropped, so the success road runs once.
        if (!self->livenessProcess || self->livenessProcess->finished) return;
        callback(*faces, sampleBuffer);
        self->finishLivenessDetection();
    });
}

platform::UIImage::Orientation LivenessDetectionViewController::imageOrientation(
    std::optional<platform::UIDeviceOrientation> deviceOrientation,
    platform::AVCaptureDevice::Position cameraPosition) {
    const auto orientation =
        deviceOrientation.value_or(platform::UIDevice::current().orientation.load());
    const bool front = cameraPosition == platform::AVCaptureDevice::Position::front;
    using Device = platform::UIDeviceOrientation;
    switch (orientation) {
        case Device::unknown:
        case Device::faceUp:
        case Device::faceDown:
            return ImageOrientation::up;
        case Device::portrait:
            return front ? ImageOrientation::leftMirrored : ImageOrientation::right;
        case Device::portraitUpsideDown:
            return front ? ImageOrientation::rightMirrored : ImageOrientation::left;
        case Device::landscapeLeft:
            return front ? ImageOrientation::downMirrored : ImageOrientation::up;
        case Device::landscapeRight:
            return front ? ImageOrientation::upMirrored : ImageOrientation::down;
    }
    platform::print("UNKOWN CASE FOR imageOrientation!! Ignoring...");
    return ImageOrientation::up;
}

// ---- Engine callbacks: test starts and the staged start ----

void LivenessDetectionViewController::livenessProcessWillStartSingleTest(std::int64_t index) {
    // The first start is announced while the screen is built, before the host's delegate is set.
    // Once the close button has acted, the host hears nothing more.
    if (closeButtonTapped_) return;
    if (auto host = delegate) host->livenessDetectionDidStartTest(*this, index);
}

// The preview fades in; instructions may animate after a further CIRCLE_FRAME_DELAY and tests may
// advance TEST_ADVANCE_DELAY after that.
void LivenessDetectionViewController::livenessProcessFirstFrame() {
    startingTime = platform::monotonicTime();
    auto self = self_();
    platform::UIView::animate(
        APPEARING_DELAY,
        [self] {
            if (auto preview = self->previewView.lock()) preview->alpha = 1;
        },
        [self](bool) {
            platform::Timer::scheduledTimer(CIRCLE_FRAME_DELAY, [self](platform::Timer&) {
                self->canAnimateInstructions = true;
                platform::print("Instructions can now animate!");
                platform::Timer::scheduledTimer(TEST_ADVANCE_DELAY, [self](platform::Timer&) {
                    self->canAdvanceTests = true;
                    platform::print("Tests enabled!");
                });
            });
        });
}

bool LivenessDetectionViewController::livenessProcessCanAdvance() {
    return canAdvanceTests;
}

// ---- Success and abort ----

void LivenessDetectionViewController::finishLivenessDetection() {
    if (closeButtonTapped_ || !livenessProcess || !livenessProcess->finished) return;
    auto photo = livenessProcess->getLastFramePhoto();
    // Finished without a photo: nothing follows; the close button stays the way out.
    if (!photo) return;
    if (auto button = closeButton.lock()) button->isHidden = true;
    // The face of the photo's own frame: the process's tracked face may come from a later frame,
    // which no test has checked and which may even lie outside the picture.
    auto takePhoto = livenessProcess->getLivenessTest<TakePhotoLivenessTest>();
    auto face = takePhoto ? takePhoto->photoFace : nullptr;
    if (!face) platform::fatalError("LivenessDetectionViewController: no face for the photo");
    auto crop = cropFaceImage(photo, *face);
    const float score = getQualityFaceScore(*face, photo, crop);
    photoCandidate = {photo, crop, score};
    auto self = self_();
    animateFlash([self](bool) {
        platform::UIView::animate(
            kPreviewFadeDuration,
            [self] {
                if (auto preview = self->previewView.lock()) preview->alpha = 0;
            },
            // The capture flow shows no review: it goes on as if the photo had been accepted.
            [self](bool) { self->photoReviewAccepted(); });
    });
}

void LivenessDetectionViewController::closeButtonTapp(platform::UIView&) {
    // One abort only: a second tap during the dismissal would end the record and tell the host
    // twice.
    if (closeButtonTapped_) return;
    closeButtonTapped_ = true;
    dismiss(true, [self = self_()] {
        self->finish(true);
        if (auto host = self->delegate) host->livenessDetectionDidAbort(*self);
    });
}

void LivenessDetectionViewController::animateFlash(AnimationCompletion completion) {
    auto flash = customFlashView.lock();
    if (flash) {
        flash->isHidden = false;
        flash->alpha = 1;
    }
    platform::UIView::animate(
        kFlashDuration,
        [flash] {
            if (flash) flash->alpha = 0;
        },
        [completion = std::move(completion)](bool finished) {
            if (completion) completion(finished);
        });
}

// The crop box extends its height along the bitmap's x and its width along y.
std::shared_ptr<platform::UIImage> LivenessDetectionViewController::cropFaceImage(
    const std::shared_ptr<platform::UIImage>& image, const platform::DetectedFace& face) {
    if (!image || !image->cgImage) return nullptr;
    const auto box = getFaceBoundingBoxForCropping(face);
    if (!box) return nullptr;
    const CGRect rect(box->origin.x, box->origin.y, box->height(), box->width());
    auto cropped = platform::CGImageCreateWithImageInRect(image->cgImage, rect);
    if (!cropped) return nullptr;
    return UIImage::make(std::move(cropped), 1, image->imageOrientation);
}

std::shared_ptr<platform::UIImage> LivenessDetectionViewController::resizeImage(
    const std::shared_ptr<platform::UIImage>& image, platform::CGSize targetSize) {
    if (!image) platform::fatalError("LivenessDetectionViewController: no image to resize");
    const CGSize size = image->size();
    const CGFloat widthRatio = targetSize.width / size.width;
    const CGFloat heightRatio = targetSize.height / size.height;
    const CGFloat ratio = heightRatio < widthRatio ? heightRatio : widthRatio;
    const CGSize newSize{size.width * ratio, size.height * ratio};
    platform::UIGraphicsBeginImageContextWithOptions(newSize, false, 1.0);
    image->draw(CGRect(0, 0, newSize.width, newSize.height));
    auto resized = platform::UIGraphicsGetImageFromCurrentImageContext();
    platform::UIGraphicsEndImageContext();
    if (!resized) platform::fatalError("LivenessDetectionViewController: the image did not resize");
    return resized;
}

float LivenessDetectionViewController::getQualityFaceScore(
    const platform::DetectedFace& face, const std::shared_ptr<platform::UIImage>& photo,
    const std::shared_ptr<platform::UIImage>& croppedFaceImage) {
    const auto parameters = detectionParameters();
    if (!parameters)
        platform::fatalError("LivenessDetectionViewController: no detection parameters");
    const double y = 1 - std::abs(face.yaw) / double(parameters->headAngleYRange.upperBound);
    const double z = 1 - std::abs(face.roll) / double(parameters->headAngleZRange.upperBound);
    const double a = 1 - std::abs(getAreaOccupiedByfaceInPercentage(face, photo) - 0.75);
    const double base = (1 - face.smileLikelihood) * face.leftEyeOpenLikelihood *
                        face.rightEyeOpenLikelihood * (0.1 * y + 0.9) * (0.1 * z + 0.9) *
                        (0.15 * a);
    return platform::saturatingFloat(
        base + 0.85 * getScoreForFacePositionInPhoto(face, photo, croppedFaceImage));
}

platform::CGFloat LivenessDetectionViewController::getScoreForFacePositionInPhoto(
    const platform::DetectedFace&, const std::shared_ptr<platform::UIImage>&,
    const std::shared_ptr<platform::UIImage>& croppedFaceImage) {
    return croppedFaceImage ? 1.0 : 0.3;
}

// A fraction of the photo's area, not a percentage.
platform::CGFloat LivenessDetectionViewController::getAreaOccupiedByfaceInPercentage(
    const platform::DetectedFace& face, const std::shared_ptr<platform::UIImage>& photo) {
    if (!photo) platform::fatalError("LivenessDetectionViewController: no photo to measure");
    const CGSize size = photo->size();
    return face.boundingBox.width() * face.boundingBox.height() / (size.width * size.height);
}

void LivenessDetectionViewController::resetLivenessProcess() {
    if (livenessProcess) livenessProcess->resetProcess();
    setupUI();
}

void LivenessDetectionViewController::photoReviewAccepted() {
    // Accepted on the review screen, whose own dismissal is still running: the platform refuses a
    // second dismissal during it, so the screen leaves once it has ended.
    auto root = viewIfLoaded();
    auto* window = root ? root->window() : nullptr;
    if (window && window->isTransitioning()) {
        window->whenTransitionsEnd([self = self_()] { self->photoReviewAccepted(); });
        return;
    }
    dismiss(true, [self = self_()] {
        self->finish(false);
        auto host = self->delegate;
        if (!host) return;
        auto photo = self->photoCandidate.photo;
        auto crop = self->photoCandidate.croppedFace;
        if (!photo || !crop) {
            platform::fatalError(
                "LivenessDetectionViewController: no photo or face crop to hand over");
        }
        auto resized = self->resizeImage(crop, kCroppedPhotoSize);
        host->livenessDetectionDidFinish(*self, photo, resized);
    });
}

void LivenessDetectionViewController::photoReviewRejected() {
    resetLivenessProcess();
}

void LivenessDetectionViewController::showPhotoReview(
    const std::shared_ptr<platform::UIImage>& img) {
    present(std::make_shared<PhotoReviewViewController>(img, self_()), true, [] {});
}

}  // namespace lumora
