/*
 * Checks still capture through the camera view controller: photo orientation and size for each
 * camera, failures, refusals when the session is not running, how the flash mode is set, and
 * conversion of frames to images. StillCamera stores each capture's answer in a shared atomic
 * optional that stays empty until the completion runs. Its processPhoto can be made to return null
 * as if the bytes did not decode. The fixture's start() picks the camera, presents it, lets it run
 * half a second, and clears the delegate's reports so each test sees only its own.
 */
#include <gtest/gtest.h>

#include <optional>

#include "CamCoreFixture.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

using namespace platform;
using lumora::CamCoreViewController;
using lumora::CameraSelection;
using Reports = std::vector<std::string>;
using Lines = std::vector<std::string>;
using FlashMode = CamCoreViewController::FlashMode;

namespace {

// Records what each still capture answers.
class StillCamera : public lumora::testing::FrameCountingCamera {
  public:
    void capture() {
        // Shared with the completion so the answer can be written after capture returns. An empty
        // optional means the request was never answered.
        auto answer = std::make_shared<std::atomic<std::optional<bool>>>();
        capturePhotoAsyncronously([answer](bool taken) { *answer = taken; });
        answers.push_back(answer);
    }
    // Pretends the picture's bytes do not decode.
    std::shared_ptr<UIImage> processPhoto(const std::vector<std::uint8_t>& data) override {
        // Returning null stands for bytes that make no image; otherwise the base processing is
        // used.
        return undecodable ? nullptr : FrameCountingCamera::processPhoto(data);
    }
    bool undecodable = false;
    std::vector<std::shared_ptr<std::atomic<std::optional<bool>>>> answers;
};

class StillCapture : public lumora::testing::CamCoreFixture<StillCamera> {
  protected:
    void start(CameraSelection selection = CameraSelection::rear) {
        camera->defaultCamera = selection;
        host.present(camera);
        run(0.5);
        delegate->clear();
    }
    // Reads the most recent capture's answer, so at least one capture must have been made.
    std::optional<bool> lastAnswer() const { return camera->answers.back()->load(); }
};

TEST_F(StillCapture, APhotoHasTheOrientationOfItsCamera) {
    struct Case {
        CameraSelection selection;
        UIImage::Orientation orientation;
        CGSize size;  // upright: the frame turned a quarter
    };
    start();
    // The rear case comes first because start() presents the rear camera. The front case switches
    // cameras, then runs and clears so reports from the switch are not counted.
    for (auto c : {Case{CameraSelection::rear, UIImage::Orientation::right, {1080, 1920}},
                   Case{CameraSelection::front, UIImage::Orientation::leftMirrored, {720, 1280}}}) {
        SCOPED_TRACE(std::string(rawValue(c.selection)));
        if (c.selection == CameraSelection::front) camera->switchCamera();
        run(0.5);
        delegate->clear();
        camera->capture();
        run(0.5);
        EXPECT_EQ(lastAnswer(), true);
        ASSERT_EQ(delegate->reports(), Reports{"photo"});
        auto photo = delegate->photos().back();
        EXPECT_EQ(photo->imageOrientation, c.orientation);
        // With scale 1, size() equals the pixel dimensions, so the expected sizes are the frame's
        // turned a quarter.
        EXPECT_EQ(photo->scale, 1);
        EXPECT_EQ(photo->size(), c.size);
    }
}

TEST_F(StillCapture, FailuresAnswerFalseAndReportNothing) {
    start();
    // Three failures follow one another: the hardware gives no sample buffer, the bytes do not
    // decode, and there is no still-image output. Each answers false and none reaches the delegate
    // or the log.
    hardware.stillCaptureFails = true;
    camera->capture();
    run(0.5);
    EXPECT_EQ(lastAnswer(), false) << "no sample buffer";

    hardware.stillCaptureFails = false;
    camera->undecodable = true;
    camera->capture();
    run(0.5);
    EXPECT_EQ(lastAnswer(), false) << "bytes that make no image";
    EXPECT_EQ(camera->processPhoto({0xFF, 0xD8, 0x00}), nullptr);

    // With the output gone, the answer is checked without running the simulation, so it must
    // arrive synchronously.
    camera->photoFileOutput = std::shared_ptr<AVCaptureStillImageOutput>();
    camera->capture();
    EXPECT_EQ(lastAnswer(), false) << "no still-image output: answered at once";
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(StillCapture, ANotRunningSessionIsRefusedWithoutAnswer) {
    camera->capture();
    camera->takePhoto();  // no camera yet: returns without a word
    host.present(camera);
    run(0.5);
    host.dismiss();
    run(0.1);
    camera->takePhoto();  // the camera is there, the session stopped
    run(0.5);
    // The capture made before presentation is never answered. The first takePhoto is silent, so
    // the two logged refusals come from that capture and the later takePhoto.
    EXPECT_EQ(lastAnswer(), std::nullopt);
    // Only presenting and dismissing are reported; no photo is taken.
    EXPECT_EQ(delegate->reports(), (Reports{"start", "stop"}));
    EXPECT_EQ(printed.lines(),
              Lines(2, "[CamCore]: Cannot take photo. Capture session is not running"));
}

TEST_F(StillCapture, TakePhotoSetsTheFlashOnlyWhereItMatters) {
    using Device = AVCaptureDevice::FlashMode;
    struct Case {
        bool hasFlash;
        Device before;
        FlashMode mode;
        Device after;
    };
    start();
    auto device = camera->videoDevice.load();
    auto& entry = *hardware.entry(device->uniqueID());
    // automatic and on are applied to the device. off is applied only when the device's flash is
    // on and leaves automatic as it was. A device without a flash is left untouched.
    for (auto c : {Case{true, Device::off, FlashMode::automatic, Device::automatic},
                   Case{true, Device::off, FlashMode::on, Device::on},
                   Case{true, Device::on, FlashMode::off, Device::off},  // active: told off
                   Case{true, Device::automatic, FlashMode::off, Device::automatic},
                   Case{false, Device::off, FlashMode::on, Device::off}}) {
        // The flash is allowed while the starting mode is set, then set to the case's value before
        // takePhoto reads it.
        entry.hasFlash = true;
        ASSERT_FALSE(device->lockForConfiguration());
        device->setFlashMode(c.before);
        device->unlockForConfiguration();
        entry.hasFlash = c.hasFlash;
        camera->flashMode = c.mode;
        camera->takePhoto();
        run(0.5);
        EXPECT_EQ(device->flashMode(), c.after) << static_cast<int>(c.mode);
    }
    // Every case, including the one without a flash, still yields a photo.
    EXPECT_EQ(delegate->reports(), Reports(5, "photo"));
}

TEST_F(StillCapture, FramesBecomeImagesTurnedForTheirCamera) {
    // An 8 × 4 frame with 32 bytes per row fills the 128 bytes. Both orientations turn it a
    // quarter, so the image is 4 × 8.
    auto frame =
        CMSampleBuffer::make(CVPixelBuffer::make(8, 4, 32, std::vector<std::uint8_t>(128)));
    for (auto [selection, orientation] :
         {std::pair{CameraSelection::rear, UIImage::Orientation::right},
          std::pair{CameraSelection::front, UIImage::Orientation::leftMirrored}}) {
        // Only currentCamera is changed, and it alone selects the orientation; no session runs.
        camera->currentCamera = selection;
        auto image = camera->getUIImageFrom(frame);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageOrientation, orientation);
        EXPECT_EQ(image->size(), (CGSize{4, 8}));
    }
    // A sample buffer without a pixel buffer gives no image and exactly one logged line.
    EXPECT_EQ(camera->getUIImageFrom(CMSampleBuffer::make(nullptr)), nullptr);
    EXPECT_EQ(printed.lines(), Lines{"Failed to get image buffer from sample buffer."});
}

}  // namespace
