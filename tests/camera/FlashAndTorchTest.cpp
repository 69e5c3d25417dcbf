/*
 * Tests of the camera view controller's torch and flash operations against the simulated back
 * camera, using the controller, host, run and printed members inherited from CamCoreFixture.
 * setTorchOutside changes the torch behind the controller's back, so the tests can separate what
 * the controller decides from its isCameraTorchOn flag from what it reads from the device. The
 * cases cover which calls toggle and which force, which camera they act on, which device is the
 * torch, how device refusals are printed, and how the torch comes back after session restarts and
 * presentation.
 */
#include <gtest/gtest.h>

#include "CamCoreFixture.h"

using namespace platform;
using lumora::CamCoreViewController;
using lumora::CameraSelection;
using Lines = std::vector<std::string>;
using Torch = AVCaptureDevice::TorchMode;
using FlashMode = CamCoreViewController::FlashMode;

namespace {

class FlashAndTorch : public lumora::testing::CamCoreFixture<> {
  protected:
    // A fresh lookup each time, so assertions read the device's current torch and flash state.
    std::shared_ptr<AVCaptureDevice> backCamera() {
        return AVCaptureDevice::defaultDevice(AVCaptureDevice::DeviceType::builtInWideAngleCamera,
                                              AVMediaType::video, AVCaptureDevice::Position::back);
    }
    // Changes the torch as another application would.
    static void setTorchOutside(AVCaptureDevice& device, Torch mode) {
        // The helper expects a falsy result on success; an ASSERT failure here returns only from
        // this void helper, and the test goes on.
        ASSERT_FALSE(device.lockForConfiguration());
        if (mode == Torch::off) {
            device.setTorchMode(Torch::off);
        } else {
            // A level of 0.5 lets later checks for 1.0 show that the controller set the level
            // itself.
            ASSERT_FALSE(device.setTorchModeOn(0.5f));
        }
        device.unlockForConfiguration();
    }
};

TEST_F(FlashAndTorch, EnableAndDisableFollowTheFlagOnTheRearCamera) {
    auto torch = backCamera();
    // With the flag off, enableFlash switches the torch on at full level and sets the flag.
    camera->enableFlash();
    EXPECT_EQ(torch->torchMode(), Torch::on);
    EXPECT_EQ(torch->torchLevel(), 1.0f) << "full brightness";
    EXPECT_TRUE(camera->isCameraTorchOn);

    // The torch is now off while the flag still says on.
    setTorchOutside(*torch, Torch::off);
    camera->enableFlash();  // the flag says on: nothing
    EXPECT_EQ(torch->torchMode(), Torch::off);

    camera->disableFlash();  // the flag says on, the torch is off: the toggle switches it on
    EXPECT_EQ(torch->torchMode(), Torch::on);
    EXPECT_TRUE(camera->isCameraTorchOn);
    // Flag and torch are now both on, so the toggle switches the torch off and clears the flag.
    camera->disableFlash();
    EXPECT_EQ(torch->torchMode(), Torch::off);
    EXPECT_FALSE(camera->isCameraTorchOn);

    setTorchOutside(*torch, Torch::on);
    camera->disableFlash();  // flag off: nothing at all
    EXPECT_EQ(torch->torchMode(), Torch::on);

    // With the front camera selected, enableFlash and forceFlashState change neither the rear
    // torch nor the flag.
    camera->currentCamera = CameraSelection::front;
    setTorchOutside(*torch, Torch::off);
    camera->enableFlash();
    camera->forceFlashState(Torch::on);
    EXPECT_EQ(torch->torchMode(), Torch::off)
        << "the torch operations act for the rear camera only";
    EXPECT_FALSE(camera->isCameraTorchOn);
    // None of these paths prints anything.
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(FlashAndTorch, ForcingSetsTheTorchWhateverItsMode) {
    struct Case {
        Torch before;
        Torch forced;
        Torch after;
    };
    // Forcing automatic counts as on: from off it leaves the torch on and the flag true. Forcing
    // off from on clears both.
    for (auto c :
         {Case{Torch::off, Torch::on, Torch::on}, Case{Torch::off, Torch::automatic, Torch::on},
          Case{Torch::on, Torch::on, Torch::on}, Case{Torch::on, Torch::off, Torch::off}}) {
        // Each case sets the starting mode from outside, and the flag must match the result
        // whatever the previous case left.
        auto torch = backCamera();
        setTorchOutside(*torch, c.before);
        camera->forceFlashState(c.forced);
        EXPECT_EQ(torch->torchMode(), c.after) << static_cast<int>(c.forced);
        EXPECT_EQ(camera->isCameraTorchOn, c.after == Torch::on);
    }
    auto torch = backCamera();
    setTorchOutside(*torch, Torch::on);
    camera->forceFlashState(Torch::on);
    EXPECT_EQ(torch->torchLevel(), 1.0f)
        << "forcing on while on switches it on again, at full level";
}

TEST_F(FlashAndTorch, TheTorchIsThePlatformsDefaultVideoCamera) {
    // A second back camera with its own ID becomes the default video device, and the torch calls
    // must follow it rather than the standard back camera.
    auto wide = SimulatedCameraHardware::standardBackCamera();
    wide.uniqueID = "com.lumora.camera.wide";
    hardware.addDevice(wide);
    hardware.defaultVideoDeviceID = "com.lumora.camera.wide";
    camera->enableFlash();
    // Scans every device and gives an empty pointer when no ID matches.
    auto byId = [](const std::string& id) {
        for (auto& device : AVCaptureDevice::devices()) {
            if (device->uniqueID() == id) return device;
        }
        return std::shared_ptr<AVCaptureDevice>();
    };
    EXPECT_EQ(byId("com.lumora.camera.wide")->torchMode(), Torch::on);
    EXPECT_EQ(byId("com.lumora.camera.back")->torchMode(), Torch::off);

    // Looked up at each call: without a torch there, nothing happens.
    hardware.entry("com.lumora.camera.wide")->hasTorch = false;
    camera->disableFlash();
    EXPECT_TRUE(camera->isCameraTorchOn);
    // With no devices at all, disableFlash again does nothing and leaves the flag set.
    hardware.removeAllDevices();
    camera->disableFlash();
    EXPECT_TRUE(camera->isCameraTorchOn);
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(FlashAndTorch, RefusalsArePrintedAndLeaveTheFlag) {
    auto& back = *hardware.entry("com.lumora.camera.back");
    // While the lock fails, each of the three calls prints the lock message once, and the flash
    // mode stays off.
    back.lockFails = true;
    camera->enableFlash();
    camera->forceFlashState(Torch::on);
    camera->changeFlashSettings(backCamera(), FlashMode::on);
    EXPECT_EQ(backCamera()->flashMode(), AVCaptureDevice::FlashMode::off);

    back.lockFails = false;
    // While the torch fails, enableFlash and forcing automatic each print the switch-on message.
    // That makes three lock lines followed by two torch lines.
    back.torchFails = true;
    camera->enableFlash();
    camera->forceFlashState(Torch::automatic);
    EXPECT_EQ(printed.lines(),
              (Lines{"[CamCore]: Cannot lock Back Camera for configuration",
                     "[CamCore]: Cannot lock Back Camera for configuration",
                     "[CamCore]: Cannot lock Back Camera for configuration",
                     "[CamCore]: The torch of Back Camera cannot be switched on",
                     "[CamCore]: The torch of Back Camera cannot be switched on"}));
    // Neither kind of refusal sets the flag.
    EXPECT_FALSE(camera->isCameraTorchOn);
    EXPECT_EQ(backCamera()->torchMode(), Torch::off);
    // The refused switch-on left the camera unlocked: a change without the lock is refused.
    EXPECT_DEATH(backCamera()->setTorchMode(Torch::on), "without lockForConfiguration");
}

TEST_F(FlashAndTorch, FlashModeGoesToTheGivenCamera) {
    using Device = AVCaptureDevice::FlashMode;
    struct Case {
        FlashMode mode;
        Device expected;
    };
    for (auto c : {Case{FlashMode::automatic, Device::automatic}, Case{FlashMode::on, Device::on},
                   Case{FlashMode::off, Device::off}}) {
        // The controller's mode is mapped onto the device's flash mode of the camera passed in.
        camera->changeFlashSettings(backCamera(), c.mode);
        EXPECT_EQ(backCamera()->flashMode(), c.expected);
    }
    // Pins the raw device value that automatic maps to.
    EXPECT_EQ(static_cast<int>(CamCoreViewController::AVFlashMode(FlashMode::automatic)), 2);
}

TEST_F(FlashAndTorch, TheTorchComesBackAfterEverySessionStart) {
    host.present(camera);
    // Half a second lets presentation configure and start the session.
    run(0.5);
    camera->enableFlash();
    auto torch = backCamera();
    setTorchOutside(*torch, Torch::off);
    // Although the torch was switched off from outside, restarting the session puts it back on
    // because the flag is set.
    camera->session->stopRunning();
    camera->session->startRunning();
    EXPECT_EQ(torch->torchMode(), Torch::on);

    // Switching to the front camera flips it before disabling, so the flag stays set; switching
    // back toggles the torch by its actual mode.
    camera->switchCamera();
    run(0.5);
    EXPECT_EQ(camera->currentCamera, CameraSelection::front);
    EXPECT_TRUE(camera->isCameraTorchOn);
    EXPECT_EQ(torch->torchMode(), Torch::on);
    camera->switchCamera();
    // Back on the rear camera the toggle reads the torch as on, so it switches it off and clears
    // the flag.
    EXPECT_EQ(torch->torchMode(), Torch::off);
    EXPECT_FALSE(camera->isCameraTorchOn);

    host.dismiss();
    run(0.5);
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(FlashAndTorch, ATorchMeantToBeOnIsForcedOnAfterConfiguration) {
    // Setting the flag before presentation is enough for configuration to force the torch on.
    camera->isCameraTorchOn = true;
    host.present(camera);
    run(0.5);
    EXPECT_EQ(backCamera()->torchMode(), Torch::on);
    host.dismiss();
    run(0.1);
    EXPECT_EQ(backCamera()->torchMode(), Torch::off) << "disappearance disables the torch";
    EXPECT_FALSE(camera->isCameraTorchOn);
}

}  // namespace
