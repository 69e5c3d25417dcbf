/*
 * Tests the capture session's rules for presets, inputs, outputs and connections against the
 * simulated hardware. Presets map both ways to the platform's raw strings. Whether a preset, input
 * or output is accepted depends on the hardware's refusal flags, on the camera currently added and
 * on what the session already holds. Outputs get a video connection while a camera input is
 * present, and get the same object back when a camera is added again. Calls that break these rules
 * end the program instead of returning an error.
 */
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"

using namespace platform;
using lumora::testing::CaptureFixture;
using Preset = AVCaptureSession::Preset;
using Position = AVCaptureDevice::Position;

class CaptureSession : public CaptureFixture {};

TEST_F(CaptureSession, PresetsHaveThePlatformsRawValues) {
    for (auto [preset, raw] : {std::pair{Preset::high, "AVCaptureSessionPresetHigh"},
                               {Preset::hd4K3840x2160, "AVCaptureSessionPreset3840x2160"},
                               {Preset::iFrame960x540, "AVCaptureSessionPresetiFrame960x540"},
                               {Preset::cif352x288, "AVCaptureSessionPreset352x288"}}) {
        // Both directions are checked, so each raw string round-trips to its preset; an unknown
        // string gives nullopt rather than a default preset.
        EXPECT_EQ(AVCaptureSession::rawValue(preset), raw);
        EXPECT_EQ(AVCaptureSession::presetFromRawValue(raw), preset);
    }
    EXPECT_EQ(AVCaptureSession::presetFromRawValue("AVCaptureSessionPreset42"), std::nullopt);
}

TEST_F(CaptureSession, PresetRules) {
    // refusedPresets applies with or without a camera. The other refusals come from the added
    // camera's size, e.g. the 1280 × 720 front camera cannot give 1920 × 1080.
    hardware.refusedPresets = {Preset::low};
    struct Case {
        const char* what;
        std::optional<Position> camera;
        Preset preset;
        bool accepted;
    };
    const Case cases[] = {
        {"no camera: any size", std::nullopt, Preset::hd4K3840x2160, true},
        {"refused by the hardware", std::nullopt, Preset::low, false},
        {"refused with a camera too", Position::back, Preset::low, false},
        {"within the back camera", Position::back, Preset::hd1920x1080, true},
        {"beyond the back camera", Position::back, Preset::hd4K3840x2160, false},
        {"beyond the front camera", Position::front, Preset::hd1920x1080, false},
        {"high fits every camera", Position::front, Preset::high, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each case, so the camera added by the previous case does not stay in
        // it.
        session = std::make_shared<AVCaptureSession>();
        if (c.camera) addCamera(*c.camera);
        EXPECT_EQ(session->canSetSessionPreset(c.preset), c.accepted);
    }
}

TEST_F(CaptureSession, ACameraThatCannotGiveThePresetIsRefusedAsInput) {
    session->setSessionPreset(Preset::hd1920x1080);
    auto front = input(camera(Position::front));  // 1280 × 720
    // With the session at 1920 × 1080 the 1280 × 720 front camera is refused; high fits any
    // camera, so the same input is then accepted.
    EXPECT_FALSE(session->canAddInput(front));
    session->setSessionPreset(Preset::high);
    EXPECT_TRUE(session->canAddInput(front));
}

TEST_F(CaptureSession, InputRules) {
    auto back = input(camera(Position::back));
    auto front = input(camera(Position::front));
    auto microphone = input(AVCaptureDevice::defaultDevice(AVMediaType::audio));
    session->addInput(back);
    EXPECT_FALSE(session->canAddInput(back)) << "already in the session";
    // A second camera is refused while one is in, but the microphone, an audio input, may join it.
    EXPECT_FALSE(session->canAddInput(front)) << "one camera at a time";
    EXPECT_FALSE(session->canAddInput(nullptr));
    EXPECT_TRUE(session->canAddInput(microphone));

    hardware.entry(microphone->device->uniqueID())->sessionRefusesInput = true;
    EXPECT_FALSE(session->canAddInput(microphone));

    session->removeInput(back);
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_TRUE(session->canAddInput(front));
}

TEST_F(CaptureSession, TheHardwareCanRefuseEachKindOfOutput) {
    struct Case {
        const char* what;
        // A pointer to a bool member of the hardware, so one loop can switch each refusal flag in
        // turn.
        bool SimulatedCameraHardware::*refusal;
        std::shared_ptr<AVCaptureOutput> output;
    };
    const Case cases[] = {
        {"video data", &SimulatedCameraHardware::refusesVideoDataOutput,
         std::make_shared<AVCaptureVideoDataOutput>()},
        {"still image", &SimulatedCameraHardware::refusesStillImageOutput,
         std::make_shared<AVCaptureStillImageOutput>()},
        {"movie file", &SimulatedCameraHardware::refusesMovieFileOutput,
         std::make_shared<AVCaptureMovieFileOutput>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(session->canAddOutput(c.output));
        hardware.*c.refusal = true;
        EXPECT_FALSE(session->canAddOutput(c.output));
        hardware.*c.refusal = false;
        session->addOutput(c.output);
        // Adding the same output twice is refused, so after the loop each kind is there once:
        // three outputs.
        EXPECT_FALSE(session->canAddOutput(c.output)) << "already in the session";
    }
    EXPECT_EQ(session->outputs().size(), 3u);
}

TEST_F(CaptureSession, OutputsAreConnectedWhileTheSessionHasACamera) {
    auto still = std::make_shared<AVCaptureStillImageOutput>();
    session->addOutput(still);
    // An output added before any camera has no video connection yet.
    EXPECT_EQ(still->connection(AVMediaType::video), nullptr);
    auto back = input(camera(Position::back));
    session->addInput(back);
    auto connection = still->connection(AVMediaType::video);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(still->connection(AVMediaType::audio), nullptr);
    EXPECT_TRUE(connection->isVideoStabilizationSupported());

    session->removeInput(back);
    EXPECT_EQ(still->connection(AVMediaType::video), nullptr);
    addCamera(Position::front);
    // Removing the camera drops the connection; adding another camera, here the front one, brings
    // back the very same connection object.
    EXPECT_EQ(still->connection(AVMediaType::video), connection) << "the same connection object";
}

TEST_F(CaptureSession, ACommitWithoutBeginIsTolerated) {
    // A commit with no matching begin, both before and after a proper pair, must neither fail nor
    // undo the preset set in between.
    session->commitConfiguration();
    session->beginConfiguration();
    session->setSessionPreset(Preset::vga640x480);
    session->commitConfiguration();
    session->commitConfiguration();
    EXPECT_EQ(session->sessionPreset(), Preset::vga640x480);
}

TEST_F(CaptureSession, BreakingThePlatformsContractStopsTheProgram) {
    hardware.refusedPresets = {Preset::photo};
    EXPECT_DEATH(session->setSessionPreset(Preset::photo), "cannot be set");
    EXPECT_DEATH(session->addInput(nullptr), "cannot be added");
    auto output = std::make_shared<AVCaptureVideoDataOutput>();
    // An unsupported pixel format value ends the program with a message that names the pixel
    // format.
    EXPECT_DEATH(output->setVideoSettings({{kCVPixelBufferPixelFormatTypeKey, 42}}),
                 "pixel format");
}
