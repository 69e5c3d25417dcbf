/*
 * Tests the controller's session configuration on simulated camera hardware through
 * CamCoreFixture. Loading or presenting the controller starts configuration, and run() advances
 * simulated time until it has finished. Parameterized suites inject hardware faults, then check
 * the printed lines, setupResult and the inputs and outputs left in the session; another suite
 * checks which preset is chosen. Further tests cover the quality-to-preset-name table, the movie
 * variant, audio input failures and camera switching, including failed switches and switches that
 * finish after dismissal. Two helpers count outputs by dynamic type and reach the simulated back
 * camera.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CamCoreFixture.h"
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"

using namespace platform;
using lumora::CamCoreViewController;
using lumora::CameraSelection;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;
using Quality = CamCoreViewController::VideoQuality;
using Preset = AVCaptureSession::Preset;
using SetupResult = CamCoreViewController::SessionSetupResult;

namespace {

using SessionConfiguration = lumora::testing::CamCoreFixture<>;

template <class T>
int countOf(const std::vector<std::shared_ptr<AVCaptureOutput>>& outputs) {
    int n = 0;
    // dynamic_pointer_cast also matches subclasses of T, and the bool result adds 1 or 0.
    for (auto& output : outputs) n += std::dynamic_pointer_cast<T>(output) != nullptr;
    return n;
}

SimulatedCaptureDevice& backCamera() {
    // Dereferences without a check, so it may only be called while the back camera is installed;
    // the missing-camera case below removes it without calling this.
    return *SimulatedCameraHardware::current().camera(AVCaptureDevice::Position::back);
}

}  // namespace

// What each fault of the hardware prints and leaves behind, the configuration going on after it.
struct FailureCase {
    // Used as the parameter name in the generated test names.
    const char* name;
    std::function<void(SimulatedCameraHardware&)> setUp;
    Quality quality;
    Lines printed;
    SetupResult result;
    // Whether the camera input ends up in the session and in videoDeviceInput.
    bool cameraInput;
    // Number of video data outputs expected, 0 or 1.
    int frameOutputs;
    bool photoOutput;
};

class ConfigurationFailure : public lumora::testing::CamCoreFixture<>,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConfigurationFailure, PrintsItsLinesAndCarriesOn) {
    // Faults are applied before view() so they are in place when configuration runs, and 0.5 s of
    // simulated time lets it finish.
    const auto& c = GetParam();
    c.setUp(hardware);
    camera->videoQuality = c.quality;
    camera->view();
    run(0.5);
    EXPECT_EQ(printed.lines(), c.printed);
    EXPECT_EQ(camera->setupResult, c.result);
    // One input when the camera input is present, so configuration adds nothing else, not even
    // audio.
    EXPECT_EQ(camera->session->inputs().size(), c.cameraInput ? 1u : 0u);
    EXPECT_EQ(camera->videoDeviceInput.load() != nullptr, c.cameraInput);
    auto outputs = camera->session->outputs();
    EXPECT_EQ(countOf<AVCaptureVideoDataOutput>(outputs), c.frameOutputs);
    EXPECT_EQ(countOf<AVCaptureStillImageOutput>(outputs), c.photoOutput ? 1 : 0);
    EXPECT_EQ(camera->photoFileOutput.load() != nullptr, c.photoOutput);
}

// A missing camera prints nothing and still counts as success. A refused lock prints but
// configuration goes on and adds the input. Failing to create or add the input gives
// configurationFailed, and in these cases the second printed line is false only where the
// requested preset is itself refused. A refused frame output prints an unprefixed line, while a
// refused still output prints nothing, and both leave success.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigurationFailure,
    ::testing::Values(
        FailureCase{"none", [](auto&) {}, Quality::high, {}, SetupResult::success, true, 1, true},
        FailureCase{"noCameraAtThePosition",
                    [](auto& hw) { hw.removeDevice("com.lumora.camera.back"); },
                    Quality::high,
                    {},
                    SetupResult::success,
                    false,
                    1,
                    true},
        FailureCase{"lockRefused",
                    [](auto&) { backCamera().lockFails = true; },
                    Quality::high,
                    {"[CamCore]: Error locking configuration"},
                    SetupResult::success,
                    true,
                    1,
                    true},
        FailureCase{"inputNotCreated",
                    [](auto&) { backCamera().inputCreationFails = true; },
                    Quality::high,
                    {"[CamCore]: Could not create video device input: Cannot use Back Camera"},
                    SetupResult::configurationFailed,
                    false,
                    1,
                    true},
        FailureCase{"inputRefused",
                    [](auto&) { backCamera().sessionRefusesInput = true; },
                    Quality::high,
                    {"[CamCore]: Could not add video device input to the session", "true"},
                    SetupResult::configurationFailed,
                    false,
                    1,
                    true},
        FailureCase{"inputRefusedWithItsPresetRefused",
                    [](auto& hw) {
                        backCamera().sessionRefusesInput = true;
                        // Both faults are needed: the input is refused and so is the preset the
                        // quality asks for.
                        hw.refusedPresets = {Preset::vga640x480};
                    },
                    Quality::resolution640x480,
                    {"[CamCore]: Could not add video device input to the session", "false"},
                    SetupResult::configurationFailed,
                    false,
                    1,
                    true},
        FailureCase{"presetBeyondTheCamera",
                    [](auto&) {},
                    Quality::resolution3840x2160,
                    {"[CamCore]: Could not add video device input to the session", "true"},
                    SetupResult::configurationFailed,
                    false,
                    1,
                    true},
        FailureCase{"frameOutputRefused",
                    [](auto& hw) { hw.refusesVideoDataOutput = true; },
                    Quality::high,
                    {"Failed to add capture session output."},
                    SetupResult::success,
                    true,
                    0,
                    true},
        FailureCase{"stillOutputRefused",
                    [](auto& hw) { hw.refusesStillImageOutput = true; },
                    Quality::high,
                    {},
                    SetupResult::success,
                    true,
                    1,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionConfiguration, ACameraDevicesContinuousModesAreSwitchedOn) {
    // Low-light boost is switched on only where it is supported, so support is turned on before
    // loading.
    backCamera().lowLightBoostSupported = true;
    camera->view();
    run(0.5);
    auto device = camera->videoDevice.load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->position(), AVCaptureDevice::Position::back);
    EXPECT_EQ(device->focusMode(), AVCaptureDevice::FocusMode::continuousAutoFocus);
    EXPECT_TRUE(device->isSmoothAutoFocusEnabled());
    EXPECT_EQ(device->exposureMode(), AVCaptureDevice::ExposureMode::continuousAutoExposure);
    EXPECT_EQ(device->whiteBalanceMode(),
              AVCaptureDevice::WhiteBalanceMode::continuousAutoWhiteBalance);
    EXPECT_TRUE(device->automaticallyEnablesLowLightBoostWhenAvailable());
}

// Which preset the session gets for a camera, a requested quality and the presets refused.
struct PresetCase {
    CameraSelection camera;
    Quality quality;
    std::set<Preset> refused;
    // The preset the session must end up with.
    Preset expected;
};

class PresetRule : public lumora::testing::CamCoreFixture<>,
                   public ::testing::WithParamInterface<PresetCase> {};

// The front camera gets high whatever quality is asked for. The rear camera gets the requested
// preset, or high when that preset is refused, as in the 1280x720 case. None of these choices
// print anything.
TEST_P(PresetRule, FrontCameraAlwaysHighRearCameraWhatTheSessionAccepts) {
    const auto& c = GetParam();
    hardware.refusedPresets = c.refused;
    camera->defaultCamera = c.camera;
    camera->videoQuality = c.quality;
    camera->view();
    run(0.5);
    EXPECT_EQ(camera->session->sessionPreset(), c.expected);
    EXPECT_TRUE(printed.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetRule,
    ::testing::Values(
        PresetCase{CameraSelection::front, Quality::resolution3840x2160, {}, Preset::high},
        PresetCase{CameraSelection::front, Quality::low, {}, Preset::high},
        PresetCase{CameraSelection::rear, Quality::resolution640x480, {}, Preset::vga640x480},
        PresetCase{CameraSelection::rear, Quality::iframe960x540, {}, Preset::iFrame960x540},
        PresetCase{CameraSelection::rear,
                   Quality::resolution1280x720,
                   {Preset::hd1280x720},
                   Preset::high}));

TEST_F(SessionConfiguration, PresetNamesFollowTheQualityTable) {
    const std::pair<Quality, const char*> table[] = {
        {Quality::high, "AVCaptureSessionPresetHigh"},
        {Quality::medium, "AVCaptureSessionPresetMedium"},
        {Quality::low, "AVCaptureSessionPresetLow"},
        {Quality::resolution352x288, "AVCaptureSessionPreset352x288"},
        {Quality::resolution640x480, "AVCaptureSessionPreset640x480"},
        {Quality::resolution1280x720, "AVCaptureSessionPreset1280x720"},
        {Quality::resolution1920x1080, "AVCaptureSessionPreset1920x1080"},
        {Quality::resolution3840x2160, "AVCaptureSessionPreset3840x2160"},
        {Quality::iframe960x540, "AVCaptureSessionPresetiFrame960x540"},
        {Quality::iframe1280x720, "AVCaptureSessionPresetiFrame1280x720"},
    };
    for (auto [quality, name] : table) {
        // The names are the platform's session preset strings, one for each quality.
        EXPECT_EQ(camera->videoInputPresetFromVideoQuality(quality), name);
    }
}

TEST_F(SessionConfiguration, MovieVariantInstallsAMovieOutputAndNoFrameOutput) {
    // With shouldRecordVideo set, configuration installs a movie output instead of a frame output,
    // so frames stays 0. Its video connection gets automatic stabilization, and the chosen codec
    // goes into the output settings.
    camera->shouldRecordVideo = true;
    camera->videoCodecType = AVVideoCodecType::h264;
    host.present(camera);
    run(1);
    auto movie = camera->movieFileOutput.load();
    ASSERT_NE(movie, nullptr);
    auto outputs = camera->session->outputs();
    EXPECT_EQ(countOf<AVCaptureVideoDataOutput>(outputs), 0);
    EXPECT_EQ(countOf<AVCaptureMovieFileOutput>(outputs), 1);
    EXPECT_EQ(camera->frames, 0);
    auto connection = movie->connection(AVMediaType::video);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->preferredVideoStabilizationMode,
              AVCaptureVideoStabilizationMode::automatic);
    EXPECT_EQ(movie->outputSettings(connection).at(AVVideoCodecKey),
              rawValue(AVVideoCodecType::h264));
}

// addAudioInput is offered but never called by the configuration. Each step adds one fault to
// the microphone and tries a fresh controller.
TEST_F(SessionConfiguration, AudioInputFailuresArePrinted) {
    // Looks the microphone up on each call, since the last step removes it.
    auto microphone = [&] { return hardware.entry("com.lumora.microphone"); };
    struct Step {
        std::function<void()> fault;
        Lines printed;
    };
    // Faults pile up because none are undone: the third step has both a refused and an uncreatable
    // input, and only the creation failure prints. The fourth step removes the device.
    const Step steps[] = {
        {[] {}, {}},
        {[&] { microphone()->sessionRefusesInput = true; },
         {"[CamCore]: Could not add audio device input to the session"}},
        {[&] { microphone()->inputCreationFails = true; },
         {"[CamCore]: Could not create audio device input: Cannot use iPhone Microphone"}},
        {[&] { hardware.removeDevice("com.lumora.microphone"); },
         {"[CamCore]: Could not find an audio device"}},
    };
    for (const auto& step : steps) {
        step.fault();
        printed.clear();
        // A fresh controller for each step, so an earlier step's input cannot carry over.
        auto controller = CamCoreViewController::create();
        controller->addAudioInput();
        EXPECT_EQ(printed.lines(), step.printed);
        // Exactly one input only when nothing was printed.
        EXPECT_EQ(controller->session->inputs().size(), step.printed.empty() ? 1u : 0u);
    }
    camera->audioEnabled = false;
    camera->addAudioInput();
    // printed still holds the one line from the last step, so this passes only if the call prints
    // nothing and adds no input.
    EXPECT_TRUE(printed.lines().size() == 1u && camera->session->inputs().empty());
}

TEST_F(SessionConfiguration, SwitchingCamerasRebuildsTheInputAndKeepsTheOutputs) {
    host.present(camera);
    run(1);
    auto outputs = camera->session->outputs();
    // Cleared so that only the switch's reports are checked.
    delegate->clear();

    // The switch stops the session at once and records the new camera before reconfiguring.
    camera->switchCamera();
    EXPECT_EQ(camera->currentCamera, CameraSelection::front);
    EXPECT_FALSE(camera->session->isRunning()) << "stopped at once";
    camera->switchCamera();  // the session is not running: nothing
    EXPECT_EQ(camera->currentCamera, CameraSelection::front);
    // After reconfiguration the session restarts with the same outputs and one front input, using
    // the front camera's high preset; frames then arrive at the front camera's width. The delegate
    // hears stop, switch front and start in that order.
    run(1);
    EXPECT_TRUE(camera->session->isRunning());
    EXPECT_EQ(camera->session->outputs(), outputs);
    ASSERT_EQ(camera->session->inputs().size(), 1u);
    EXPECT_EQ(camera->videoDevice.load()->position(), AVCaptureDevice::Position::front);
    EXPECT_EQ(camera->session->sessionPreset(), Preset::high);
    EXPECT_EQ(camera->lastWidth, 1280) << "frames from the front camera";
    EXPECT_EQ(delegate->reports(), (Reports{"stop", "switch front", "start"}));

    camera->isVideoRecording = true;
    // While recording, a switch is refused with a printed line, and the camera and the running
    // session are left as they were.
    camera->switchCamera();
    EXPECT_EQ(printed.lines(),
              Lines{"[CamCore]: Switching between cameras while recording video is not supported"});
    EXPECT_EQ(camera->currentCamera, CameraSelection::front);
    EXPECT_TRUE(camera->session->isRunning());
}

TEST_F(SessionConfiguration, ASwitchRunsToItsEndWhenTheHostDropsTheController) {
    // The queued reconfiguration keeps the controller alive after the fixture drops it; the switch
    // is still reported, and the weak_ptr expires only after that work has run.
    std::weak_ptr<CamCoreViewController> weak = camera;
    host.present(camera);
    run(1);
    delegate->clear();
    camera->switchCamera();
    host.dismiss();
    camera.reset();
    run(1);
    auto reports = delegate->reports();
    EXPECT_NE(std::find(reports.begin(), reports.end(), "switch front"), reports.end());
    EXPECT_TRUE(weak.expired()) << "released once the reconfiguration has run";
}

TEST_F(SessionConfiguration, ASwitchFinishingAfterTheDismissalLeavesTheCameraOff) {
    host.present(camera);
    run(1);
    // Suspending the queue makes the dismissal happen before the reconfiguration runs.
    camera->sessionQueue->suspend();  // the reconfiguration waits until the screen has gone
    camera->switchCamera();
    host.dismiss();
    run(0.5);
    camera->sessionQueue->resume();
    run(0.5);
    EXPECT_EQ(camera->videoDevice.load()->position(), AVCaptureDevice::Position::front)
        << "switched all the same";
    // The switch completes but the session is not restarted after dismissal, and the frame count
    // stays put for another second.
    EXPECT_FALSE(camera->session->isRunning());
    EXPECT_FALSE(camera->isSessionRunning);
    int frames = camera->frames;
    run(1);
    EXPECT_EQ(camera->frames, frames);
}

// The front camera's input is refused during a switch; then, in the second case, the rear
// camera's input is refused too when it is put back.
struct FailedSwitchCase {
    const char* name;
    bool rearRefusedToo;
    Reports reports;
    // Whether the session runs again after the failed switch.
    bool running;
    SetupResult result;
};

class FailedSwitch : public lumora::testing::CamCoreFixture<>,
                     public ::testing::WithParamInterface<FailedSwitchCase> {};

TEST_P(FailedSwitch, KeepsThePreviousCameraOrReportsTheFailure) {
    const auto& c = GetParam();
    host.present(camera);
    run(1);
    // Kept so the restored input can be compared with the original object.
    auto rearInput = camera->videoDeviceInput.load();
    hardware.camera(AVCaptureDevice::Position::front)->sessionRefusesInput = true;
    backCamera().sessionRefusesInput = c.rearRefusedToo;
    delegate->clear();
    camera->switchCamera();
    run(1);
    EXPECT_EQ(delegate->reports(), c.reports);
    // Both cases print the same lines, and the selection stays rear.
    EXPECT_EQ(printed.lines(), (Lines{"[CamCore]: Could not add video device input to the session",
                                      "true", "[CamCore]: Could not switch to the front camera"}));
    EXPECT_EQ(camera->currentCamera, CameraSelection::rear);
    EXPECT_EQ(camera->session->isRunning(), c.running);
    EXPECT_EQ(camera->setupResult, c.result);
    if (c.running) {
        EXPECT_EQ(camera->session->inputs(),
                  std::vector<std::shared_ptr<AVCaptureInput>>{rearInput});
        EXPECT_EQ(camera->videoDevice.load()->position(), AVCaptureDevice::Position::back);
        EXPECT_EQ(camera->lastWidth, 1920) << "frames from the rear camera again";
    } else {
        // With both cameras refused, the session is left with no input, stopped, and
        // configurationFailed.
        EXPECT_TRUE(camera->session->inputs().empty());
    }
}

// The delegate reports stop then start when the rear camera comes back, and stop then failed when
// neither camera can be added.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedSwitch,
    ::testing::Values(
        FailedSwitchCase{
            "previousCameraBack", false, {"stop", "start"}, true, SetupResult::success},
        FailedSwitchCase{
            "noCameraLeft", true, {"stop", "failed"}, false, SetupResult::configurationFailed}),
    [](const auto& info) { return std::string(info.param.name); });
