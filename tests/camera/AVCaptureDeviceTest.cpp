/*
 * Checks device lookup and defaults as set by the simulated hardware catalogue. Also checks the
 * permission request and its delayed answer, the failure switches on a hardware entry, and the
 * rule that settings need the configuration lock and a supported value. Each test changes fields
 * of the fixture's hardware object and then watches the effect only through the platform device
 * and input classes, so both views of a camera must agree.
 */
#include <gtest/gtest.h>

#include "CaptureFixture.h"

using namespace platform;
using lumora::testing::CaptureFixture;
using Device = AVCaptureDevice;
using Position = Device::Position;

class CaptureDevice : public CaptureFixture {};

TEST_F(CaptureDevice, DefaultDevicesFollowTheHardwareCatalogue) {
    EXPECT_EQ(Device::devices().size(), 3u);
    EXPECT_EQ(camera(Position::front)->position(), Position::front);
    EXPECT_EQ(camera(Position::back)->position(), Position::back);
    // camera() results are compared by pointer, so asking twice for the back camera must hand out
    // the same shared object, not a new wrapper each time.
    EXPECT_EQ(camera(Position::back), camera(Position::back)) << "one object per device";
    EXPECT_EQ(Device::defaultDevice(AVMediaType::video), camera(Position::back));
    EXPECT_TRUE(Device::defaultDevice(AVMediaType::audio)->hasMediaType(AVMediaType::audio));

    // Before this line the default video device is the back camera; naming the front entry's
    // identifier moves the default to the front camera.
    hardware.defaultVideoDeviceID = hardware.camera(Position::front)->uniqueID;
    EXPECT_EQ(Device::defaultDevice(AVMediaType::video), camera(Position::front));

    // With the catalogue emptied, only one front camera of TrueDepth type is left and the default
    // identifier is cleared. The video default must then be found by asking for that type, and
    // with no audio device left the audio default is null.
    hardware.removeAllDevices();
    auto& only = hardware.addDevice(SimulatedCameraHardware::standardFrontCamera());
    only.deviceType = Device::DeviceType::builtInTrueDepthCamera;
    hardware.defaultVideoDeviceID.clear();
    EXPECT_EQ(camera(Position::front), nullptr) << "no wide-angle camera left";
    EXPECT_EQ(Device::defaultDevice(Device::DeviceType::builtInTrueDepthCamera, AVMediaType::video,
                                    Position::unspecified)
                  ->uniqueID(),
              only.uniqueID);
    EXPECT_EQ(Device::defaultDevice(AVMediaType::audio), nullptr);
}

TEST_F(CaptureDevice, PermissionRequestIsAnsweredAfterTheUsersDelay) {
    struct Case {
        AVAuthorizationStatus before;
        bool userGrants;
        bool granted;
        double answeredAfter;
        AVAuthorizationStatus after;
    };
    using S = AVAuthorizationStatus;
    const Case cases[] = {
        {S::notDetermined, true, true, 2.0, S::authorized},
        {S::notDetermined, false, false, 2.0, S::denied},
        {S::authorized, false, true, 0, S::authorized},
        {S::denied, true, false, 0, S::denied},
        {S::restricted, true, false, 0, S::restricted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before));
        hardware.setAuthorizationStatus(AVMediaType::video, c.before);
        hardware.userGrantsAccess = c.userGrants;
        hardware.accessAnswerDelay = 2.0;
        double asked = currentDate();
        std::optional<bool> answer;
        double answeredAt = 0;
        bool onMain = true;
        // The callback writes locals captured by reference; they are read only after runFor, which
        // runs 3 s against the 2 s answer delay so the answer has arrived.
        Device::requestAccess(AVMediaType::video, [&](bool granted) {
            answer = granted;
            answeredAt = currentDate();
            onMain = DispatchQueue::isMainThread();
        });
        // Right after the request the status is still the starting one, since even a granted
        // request changes it only when the answer comes.
        EXPECT_EQ(Device::authorizationStatus(AVMediaType::video), c.before);
        env.sim().runFor(3);
        EXPECT_EQ(answer, c.granted);
        // Undecided requests are answered after the user's 2 s delay; already decided ones are
        // answered at once, after 0 s, and userGrants has no effect on them.
        EXPECT_DOUBLE_EQ(answeredAt - asked, c.answeredAfter);
        EXPECT_FALSE(onMain) << "the answer comes on a queue of the platform's own";
        EXPECT_EQ(Device::authorizationStatus(AVMediaType::video), c.after);
    }
}

TEST_F(CaptureDevice, FailureSwitches) {
    auto back = camera(Position::back);
    auto& entry = *hardware.camera(Position::back);

    // Each failure switch is set, checked and reset before the next step, so one refusal never
    // leaks into the following check.
    entry.lockFails = true;
    auto lockError = back->lockForConfiguration();
    ASSERT_TRUE(lockError);
    EXPECT_FALSE(lockError->localizedDescription().empty());
    entry.lockFails = false;

    entry.inputCreationFails = true;
    std::optional<NSError> inputError;
    EXPECT_EQ(AVCaptureDeviceInput::make(back, inputError), nullptr);
    ASSERT_TRUE(inputError);
    EXPECT_EQ(inputError->localizedDescription(), "Cannot use Back Camera");
    entry.inputCreationFails = false;

    entry.sessionRefusesInput = true;
    EXPECT_FALSE(session->canAddInput(input(back)));
    entry.sessionRefusesInput = false;

    // lockForConfiguration returns an error only on failure, so a false result here means the lock
    // is held for the torch steps below.
    ASSERT_FALSE(back->lockForConfiguration());
    entry.torchFails = true;
    // setTorchModeOn also returns an error when refused; the torch then stays off, and the second,
    // accepted call sets mode on at level 1.0.
    EXPECT_TRUE(back->setTorchModeOn(1.0f));
    EXPECT_EQ(back->torchMode(), Device::TorchMode::off) << "a refused torch stays off";
    entry.torchFails = false;
    EXPECT_FALSE(back->setTorchModeOn(1.0f));
    EXPECT_EQ(back->torchMode(), Device::TorchMode::on);
    EXPECT_FLOAT_EQ(back->torchLevel(), 1.0f);
    back->unlockForConfiguration();
}

TEST_F(CaptureDevice, SettingsNeedTheLockAndASupportedValue) {
    auto front = camera(Position::front);  // no focus point, no torch, zoom up to 4
    // EXPECT_DEATH runs the call in a child process; the message must name lockForConfiguration
    // because no lock is held yet.
    EXPECT_DEATH(front->setFocusMode(Device::FocusMode::continuousAutoFocus),
                 "lockForConfiguration");
    ASSERT_FALSE(front->lockForConfiguration());
    EXPECT_DEATH(front->setFocusPointOfInterest({0.5, 0.5}), "not supported");
    // The front camera's zoom limit is 4, so 5 is refused, while the active format's maximum of 4
    // is accepted further down.
    EXPECT_DEATH(front->setVideoZoomFactor(5), "not supported");
    EXPECT_DEATH((void)front->setTorchModeOn(1.0f), "not supported");

    front->setExposurePointOfInterest({0.25, 0.75});
    front->setExposureMode(Device::ExposureMode::continuousAutoExposure);
    front->setVideoZoomFactor(front->activeFormat().videoMaxZoomFactor);
    front->unlockForConfiguration();
    EXPECT_EQ(front->exposurePointOfInterest(), (CGPoint{0.25, 0.75}));
    EXPECT_DOUBLE_EQ(front->videoZoomFactor(), 4);
}

TEST_F(CaptureDevice, RemovingADeviceByItsOwnIdentifier) {
    // The identifier handed in may be the removed entry's own string.
    hardware.removeDevice(hardware.camera(Position::front)->uniqueID);
    // Only that one entry goes, so three devices become two.
    EXPECT_EQ(hardware.camera(Position::front), nullptr);
    EXPECT_EQ(Device::devices().size(), 2u);
}
