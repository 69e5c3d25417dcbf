/*
 * Tests the camera controller's lifecycle on simulated hardware: presenting starts the capture
 * session and frame delivery on the frame queue, and dismissing stops both. Parameterized suites
 * run camera permission answers, stop races against background and foreground changes, and
 * audio-session preferences through the same CamCoreFixture, whose hardware, host, delegate and
 * printed lines each test sets up and reads. FrontCameraScreen and SlowFrontCameraScreen change
 * their settings in their own viewDidLoad after the base class has queued the session
 * configuration, to show that configuration uses the settings in force once view loading has
 * finished. Further tests cover orientation, observed settings and the settings alert, and the
 * CamCoreInRealTime fixture repeats start, stop and background races on real threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "CamCoreFixture.h"
#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Simulation/SyntheticFrameSource.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"

using namespace platform;
using lumora::CamCoreViewController;
using lumora::CameraSelection;
using Reports = std::vector<std::string>;
using Lines = std::vector<std::string>;
using SetupResult = CamCoreViewController::SessionSetupResult;

namespace {

using CamCoreLifecycle = lumora::testing::CamCoreFixture<>;

// Sets the front camera and 4K in its own view loading, after the base class has queued the
// session configuration, as the capture screen does.
class FrontCameraScreen : public lumora::testing::FrameCountingCamera {
  public:
    // The base call queues the configuration first; the settings below must still reach it.
    void viewDidLoad() override {
        FrameCountingCamera::viewDidLoad();
        defaultCamera = CameraSelection::front;
        // Although 4K is asked for, the test below expects the high preset and 1280-wide frames
        // from the front camera.
        videoQuality = VideoQuality::resolution3840x2160;
    }
};

// Takes its time in its view loading before it chooses the front camera, over an owner's
// 640 × 480 that the rear camera would take.
class SlowFrontCameraScreen : public lumora::testing::FrameCountingCamera {
  public:
    // The owner's 640 × 480 is set before view loading, so it is in place when the base class
    // queues the configuration.
    SlowFrontCameraScreen() { videoQuality = VideoQuality::resolution640x480; }
    void viewDidLoad() override {
        FrameCountingCamera::viewDidLoad();
        // The pause gives a real-thread session queue time to run ahead while the subclass still
        // has to choose the camera.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        defaultCamera = CameraSelection::front;
    }
};

}  // namespace

TEST_F(CamCoreLifecycle, FramesFlowOnTheFrameQueueFromAppearanceUntilDisappearance) {
    host.present(camera);
    run(1);
    EXPECT_TRUE(camera->sessionRunning);
    EXPECT_TRUE(camera->isSessionRunning);
    // At least 25 frames arrive within one second of presentation, all on the frame queue.
    EXPECT_GE(camera->frames, 25);
    EXPECT_TRUE(camera->allOnFrameQueue);
    EXPECT_EQ(camera->lastWidth, 1920) << "rear camera at its native size (high preset)";
    EXPECT_EQ(camera->previewLayer->superview(), camera->view());
    // The preview is the first subview, so it lies behind all other views.
    EXPECT_EQ(camera->view()->subviews().front(), camera->previewLayer) << "at the back";
    EXPECT_EQ(camera->previewLayer->session(), camera->session);
    // The preview carries four gesture recognizers, pinch and pan among them.
    EXPECT_EQ(camera->previewLayer->gestureRecognizers().size(), 4u);
    EXPECT_NE(camera->pinchGesture, nullptr);
    EXPECT_NE(camera->panGesture, nullptr);
    EXPECT_EQ(delegate->reports(), Reports{"start"});

    host.dismiss();
    run(0.01);
    // The stop report comes within 0.01 s and only once.
    EXPECT_EQ(delegate->reports(), (Reports{"start", "stop"})) << "one stop report, sent directly";
    EXPECT_FALSE(camera->sessionRunning);
    EXPECT_FALSE(camera->isSessionRunning);
    EXPECT_FALSE(camera->session->isRunning());
    int atStop = camera->frames;
    run(1);
    // No frame arrives after the stop.
    EXPECT_EQ(camera->frames, atStop);
    EXPECT_EQ(delegate->reports().size(), 2u);
    EXPECT_TRUE(printed.lines().empty());
}

TEST_F(CamCoreLifecycle, AnotherSessionsStartAndStopReachTheVisibleController) {
    host.present(camera);
    run(0.5);
    delegate->clear();
    auto other = std::make_shared<AVCaptureSession>();
    // Stopping a session that never ran changes nothing, so no notification follows; the start and
    // the controller's own stop both do.
    other->stopRunning();  // no change, no notification
    other->startRunning();
    camera->session->stopRunning();
    EXPECT_FALSE(camera->sessionRunning);
    // The flag changes at once, while the reports wait for the main queue.
    EXPECT_TRUE(delegate->reports().empty()) << "reports are queued on the main queue";
    run(0.01);
    EXPECT_EQ(delegate->reports(), (Reports{"start", "stop"}));
}

TEST_F(CamCoreLifecycle, ConfigurationUsesTheMostDerivedViewLoadingsSettings) {
    auto screen = std::make_shared<FrontCameraScreen>();
    screen->cameraDelegate = delegate;
    host.present(screen);
    run(1);
    EXPECT_EQ(screen->currentCamera, CameraSelection::front);
    EXPECT_EQ(screen->session->sessionPreset(), AVCaptureSession::Preset::high);
    EXPECT_EQ(screen->videoDevice.load()->position(), AVCaptureDevice::Position::front);
    // The front camera at the high preset gives 1280-wide frames, not the 4K that
    // FrontCameraScreen asked for.
    EXPECT_EQ(screen->lastWidth, 1280);
    EXPECT_EQ(screen->setupResult, SetupResult::success);
}

// Permission paths: what the user and the settings give, and what the controller does.
struct PermissionCase {
    const char* name;
    AVAuthorizationStatus status;
    bool userGrants;
    bool prompt;  // shouldPrompToAppSettings
    SetupResult result;
    bool alert;
    Reports reports;
};

class CamCorePermission : public lumora::testing::CamCoreFixture<>,
                          public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(CamCorePermission, DecidesBetweenRunningAlertAndReport) {
    const auto& c = GetParam();
    // The status and the answer are set before presentation, as configuration reads them then.
    hardware.setAuthorizationStatus(AVMediaType::video, c.status);
    hardware.userGrantsAccess = c.userGrants;
    camera->shouldPrompToAppSettings = c.prompt;
    host.present(camera);
    run(1);
    EXPECT_EQ(camera->setupResult, c.result);
    EXPECT_EQ(camera->session->isRunning(), c.result == SetupResult::success);
    EXPECT_EQ(host.alert() != nullptr, c.alert);
    EXPECT_EQ(delegate->reports(), c.reports);
    // A refused camera leaves the session with no inputs, no outputs and no frames.
    if (c.result != SetupResult::success) {
        EXPECT_TRUE(camera->session->inputs().empty()) << "nothing configured";
        EXPECT_TRUE(camera->session->outputs().empty());
        EXPECT_EQ(camera->frames, 0);
    }
}

// With the prompt flag on, every refusal shows the alert and reports nothing; with it off, the
// refusal is reported as "notAuthorized off main" and no alert is shown. The last argument names
// each test after its case.
INSTANTIATE_TEST_SUITE_P(Paths, CamCorePermission,
                         ::testing::Values(PermissionCase{"granted",
                                                          AVAuthorizationStatus::authorized,
                                                          true,
                                                          true,
                                                          SetupResult::success,
                                                          false,
                                                          {"start"}},
                                           PermissionCase{"askedAndGranted",
                                                          AVAuthorizationStatus::notDetermined,
                                                          true,
                                                          true,
                                                          SetupResult::success,
                                                          false,
                                                          {"start"}},
                                           PermissionCase{"askedAndRefused",
                                                          AVAuthorizationStatus::notDetermined,
                                                          false,
                                                          true,
                                                          SetupResult::notAuthorized,
                                                          true,
                                                          {}},
                                           PermissionCase{"restricted",
                                                          AVAuthorizationStatus::restricted,
                                                          true,
                                                          true,
                                                          SetupResult::notAuthorized,
                                                          true,
                                                          {}},
                                           PermissionCase{"denied",
                                                          AVAuthorizationStatus::denied,
                                                          true,
                                                          true,
                                                          SetupResult::notAuthorized,
                                                          true,
                                                          {}},
                                           PermissionCase{"deniedWithoutPrompt",
                                                          AVAuthorizationStatus::denied,
                                                          true,
                                                          false,
                                                          SetupResult::notAuthorized,
                                                          false,
                                                          {"notAuthorized off main"}},
                                           PermissionCase{"refusedWithoutPrompt",
                                                          AVAuthorizationStatus::notDetermined,
                                                          false,
                                                          false,
                                                          SetupResult::notAuthorized,
                                                          false,
                                                          {"notAuthorized off main"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamCoreLifecycle, TheOpenPermissionQuestionHoldsConfigurationAndStartBack) {
    hardware.setAuthorizationStatus(AVMediaType::video, AVAuthorizationStatus::notDetermined);
    // The user's answer arrives 3 s after the question.
    hardware.accessAnswerDelay = 3;
    host.present(camera);
    // At 2.9 s nothing is configured yet; by 3.1 s both outputs are added and the session runs.
    run(2.9);
    EXPECT_TRUE(camera->session->outputs().empty()) << "configuration waits for the answer";
    EXPECT_FALSE(camera->session->isRunning());
    run(0.2);
    EXPECT_EQ(camera->session->outputs().size(), 2u);
    EXPECT_TRUE(camera->session->isRunning());
}

// The user answers only after the screen has gone: whatever the answer, the start queued at its
// appearance neither starts the camera nor shows the alert.
class CamCoreLateAnswer : public lumora::testing::CamCoreFixture<>,
                          public ::testing::WithParamInterface<bool> {};

TEST_P(CamCoreLateAnswer, AStartQueuedBeforeDisappearanceDoesNothing) {
    hardware.setAuthorizationStatus(AVMediaType::video, AVAuthorizationStatus::notDetermined);
    hardware.userGrantsAccess = GetParam();
    hardware.accessAnswerDelay = 3;
    host.present(camera);
    // The screen is dismissed at 1 s, before the answer at 3 s.
    run(1);
    host.dismiss();
    run(3);
    // A granted answer still configures both outputs; a refused one configures none.
    EXPECT_EQ(camera->session->outputs().size(), GetParam() ? 2u : 0u) << "configured";
    EXPECT_FALSE(camera->session->isRunning());
    EXPECT_FALSE(camera->isSessionRunning);
    EXPECT_EQ(host.alert(), nullptr);
    EXPECT_TRUE(delegate->reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, CamCoreLateAnswer, ::testing::Bool());

// The application leaves (and returns) in the middle of the controller's start, or the screen is
// dismissed while the application is away: the flag follows the session, and the camera is off
// once the screen has gone.
struct StopRaceCase {
    // Three steps of one order: inside the session's first start, before the dismissal, and after
    // it.
    const char* name;
    std::function<void()> insideStart;      // once, within the session's first start
    std::function<void()> beforeDismissal;  // then, with the screen still shown
    std::function<void()> afterDismissal;
};

class CamCoreStopRace : public lumora::testing::CamCoreFixture<>,
                        public ::testing::WithParamInterface<StopRaceCase> {};

TEST_P(CamCoreStopRace, TheCameraIsOffOnceTheScreenHasGone) {
    const auto& c = GetParam();
    // std::exchange returns the old flag and sets it, so insideStart runs only during the first
    // session start; the mutable lambda keeps the flag between calls.
    hardware.duringSessionStart = [&c, done = false](AVCaptureSession&) mutable {
        if (!std::exchange(done, true)) c.insideStart();
    };
    host.present(camera);
    run(0.5);
    c.beforeDismissal();
    run(0.5);
    // While the screen is shown, the controller's flag matches the session's real state.
    EXPECT_EQ(camera->isSessionRunning, camera->session->isRunning());
    host.dismiss();
    run(0.1);
    c.afterDismissal();
    run(0.5);
    EXPECT_FALSE(camera->session->isRunning());
    EXPECT_FALSE(camera->isSessionRunning);
    int frames = camera->frames;
    // No frame arrives in the second after the camera went off.
    run(1);
    EXPECT_EQ(camera->frames, frames);
}

namespace {
void toBackground() {
    UIApplication::shared().enterBackground();
}
void toForeground() {
    UIApplication::shared().enterForeground();
}
void nothing() {}
}  // namespace

// Leaving inside the start and returning before the dismissal, leaving and returning inside the
// start, and being dismissed while away and returning afterwards.
INSTANTIATE_TEST_SUITE_P(Orders, CamCoreStopRace,
                         ::testing::Values(StopRaceCase{"awayInsideTheStartBackBeforeTheDismissal",
                                                        toBackground, toForeground, nothing},
                                           StopRaceCase{"awayAndBackInsideTheStart",
                                                        [] {
                                                            toBackground();
                                                            toForeground();
                                                        },
                                                        nothing, nothing},
                                           StopRaceCase{"dismissedWhileAwayBackAfterwards", nothing,
                                                        toBackground, toForeground}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamCoreLifecycle, QueuedBlocksDoNotOutliveTheController) {
    hardware.setAuthorizationStatus(AVMediaType::video, AVAuthorizationStatus::notDetermined);
    // Configuration would meet an undetermined permission and a failing rear input.
    hardware.camera(AVCaptureDevice::Position::back)->inputCreationFails = true;
    std::weak_ptr<CamCoreViewController> gone = camera;
    // Loading the view queues the configuration.
    camera->view();
    // Once the last owner lets go, the controller must be freed at once; the queued blocks do not
    // hold it.
    camera.reset();
    EXPECT_TRUE(gone.expired());
    run(2);
    // Nothing printed shows that the configuration, with its failing input, never ran.
    EXPECT_TRUE(printed.lines().empty()) << "the configuration never ran";
}

TEST_F(CamCoreLifecycle, AConfigurationFailureIsReportedAtEveryAppearanceInsteadOfAStart) {
    // The session refuses the rear camera's input, so configuration fails.
    hardware.camera(AVCaptureDevice::Position::back)->sessionRefusesInput = true;
    for (int appearance = 0; appearance < 2; ++appearance) {
        host.present(camera);
        run(1);
        host.dismiss();
        run(1);
    }
    // Each of the two appearances reports "failed" in place of a start, and no stop follows the
    // dismissal.
    EXPECT_EQ(delegate->reports(), (Reports{"failed", "failed"})) << "no start, no stop";
    EXPECT_FALSE(camera->session->isRunning());
}

TEST_F(CamCoreLifecycle, TheSettingsAlertUsesTheHostsTableAndOpensTheSettings) {
    namespace fs = std::filesystem;
    // The process ID keeps the folder apart from other test processes.
    fs::path folder = fs::temp_directory_path() / ("lumora-alert-" + std::to_string(::getpid()));
    fs::create_directories(folder / "en.lproj");
    // The table maps "OK" and the permission message, but has no entry for "Settings".
    std::ofstream(folder / "en.lproj" / "Localizable.json") << R"({"OK": "Okay",
        "ZODer doesn't have permission to use the camera, please change privacy settings":
        "No camera access"})";
    ::setenv("LANGUAGE", "en", 1);
    // The alert's strings are looked up in this bundle's English table.
    Bundle::setMain(std::make_shared<Bundle>(folder));
    hardware.setAuthorizationStatus(AVMediaType::video, AVAuthorizationStatus::denied);

    host.present(camera);
    run(1);
    auto alert = host.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "ZODer");
    EXPECT_EQ(alert->message, "No camera access");
    EXPECT_EQ(alert->preferredStyle, UIAlertController::Style::alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title, "Okay");
    EXPECT_EQ(alert->actions()[0]->style, UIAlertAction::Style::cancel);
    // A key without an entry is shown as the key itself.
    EXPECT_EQ(alert->actions()[1]->title, "Settings") << "missing entry: the key itself";
    // Tapping Settings opens the settings URL and dismisses the alert.
    EXPECT_TRUE(alert->tapAction("Settings"));
    run(1);
    ASSERT_EQ(UIApplication::shared().openedURLs().size(), 1u);
    EXPECT_EQ(UIApplication::shared().openedURLs()[0].absoluteString(),
              UIApplication::openSettingsURLString);
    EXPECT_EQ(host.alert(), nullptr);

    fs::remove_all(folder);
    ::unsetenv("LANGUAGE");
}

// The audio-session preference at appearance.
struct AudioCase {
    const char* name;
    bool refuseCategory;
    bool refuseActivation;
    bool allowBackgroundAudio;
    bool configured;  // play-and-record, active, the session's own audio set-up off
    Lines printed;
};

class CamCoreAudio : public lumora::testing::CamCoreFixture<>,
                     public ::testing::WithParamInterface<AudioCase> {};

TEST_P(CamCoreAudio, EveryAppearanceSetsUpTheSharedAudioSession) {
    const auto& c = GetParam();
    hardware.audioSessionRefusesCategory = c.refuseCategory;
    hardware.audioSessionRefusesActivation = c.refuseActivation;
    camera->allowBackgroundAudio = c.allowBackgroundAudio;
    host.present(camera);
    run(0.5);
    auto& audio = AVAudioSession::sharedInstance();
    EXPECT_EQ(audio.category() == AVAudioSession::Category::playAndRecord && audio.isActive(),
              c.configured);
    // The session's own audio set-up is turned off exactly when the shared audio session was set
    // up.
    EXPECT_EQ(camera->session->automaticallyConfiguresApplicationAudioSession, !c.configured);
    if (c.configured) {
        using Options = AVAudioSession::CategoryOptions;
        // The shared session allows mixing with other audio, Bluetooth, AirPlay and Bluetooth
        // A2DP.
        EXPECT_EQ(audio.categoryOptions(), Options::mixWithOthers | Options::allowBluetooth |
                                               Options::allowAirPlay | Options::allowBluetoothA2DP);
    }
    EXPECT_EQ(printed.lines(), c.printed);
}

// A refused category and a refused activation both print this one line.
const Lines kAudioFailed{"[CamCore]: Failed to set background audio preference"};
INSTANTIATE_TEST_SUITE_P(
    Preferences, CamCoreAudio,
    ::testing::Values(AudioCase{"accepted", false, false, true, true, {}},
                      AudioCase{"categoryRefused", true, false, true, false, kAudioFailed},
                      AudioCase{"activationRefused", false, true, true, false, kAudioFailed},
                      AudioCase{"notWanted", false, false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamCoreLifecycle, LayoutAndStartSetThePreviewOrientation) {
    // The status bar and the device are both turned to landscape left.
    UIApplication::shared().statusBarOrientation = UIInterfaceOrientation::landscapeLeft;
    UIDevice::current().orientation = UIDeviceOrientation::landscapeLeft;
    host.present(camera);
    run(0.5);
    auto connection = camera->getPreviewLayer()->connection();
    ASSERT_NE(connection, nullptr);
    // The start takes its orientation from the interface.
    EXPECT_EQ(connection->videoOrientation, AVCaptureVideoOrientation::landscapeLeft)
        << "the start follows the interface";
    camera->view()->setNeedsLayout();
    camera->view()->layoutIfNeeded();
    // Without autorotation a layout resets the preview to portrait.
    EXPECT_EQ(connection->videoOrientation, AVCaptureVideoOrientation::portrait)
        << "without autorotation, layout sets portrait";
    camera->allowAutoRotate = true;
    camera->view()->setNeedsLayout();
    camera->view()->layoutIfNeeded();
    // With autorotation the device's landscape left maps to the video's landscape right.
    EXPECT_EQ(connection->videoOrientation, AVCaptureVideoOrientation::landscapeRight)
        << "the device's landscape sides cross over";
}

TEST_F(CamCoreLifecycle, ObservedSettingsRunTheirObservers) {
    camera->flashMode = CamCoreViewController::FlashMode::automatic;
    // Disabling the flash sets the mode to off whatever it was before; enabling it sets on.
    camera->setFlashEnabled(false);
    EXPECT_EQ(camera->flashMode, CamCoreViewController::FlashMode::off);
    camera->setFlashEnabled(true);
    EXPECT_EQ(camera->flashMode, CamCoreViewController::FlashMode::on);
    EXPECT_TRUE(camera->flashEnabled());
    camera->setShouldUseDeviceOrientation(true);
    EXPECT_TRUE(camera->orientation->shouldUseDeviceOrientation);
    // Device-orientation tracking only starts at appearance and stops again at dismissal.
    EXPECT_FALSE(camera->orientation->deviceOrientation.load()) << "tracking starts on appearance";
    host.present(camera);
    run(0.5);
    EXPECT_TRUE(camera->orientation->deviceOrientation.load());
    host.dismiss();
    run(0.5);
    EXPECT_FALSE(camera->orientation->deviceOrientation.load());
}

TEST(CamCoreContract, PreviewOperationsNeedAPreviewView) {
    SimulatedEnvironment env;
    auto camera = CamCoreViewController::create();
    // Without a loaded view there is no preview view, and both calls end the process with a
    // message naming it.
    EXPECT_DEATH(camera->setVideoGravity(lumora::CamCoreVideoGravity::resize), "preview view");
    EXPECT_DEATH(camera->getPreviewLayer(), "preview view");
}

// The controller on real threads, for the ThreadSanitizer run: small cameras, a host, a delegate.
class CamCoreInRealTime : public ::testing::Test {
  protected:
    CamCoreInRealTime() {
        // Small synthetic frames keep real-thread runs quick: 80 × 60 on the rear camera, 64 × 48
        // on the front.
        hardware.camera(AVCaptureDevice::Position::back)->frameSource =
            std::make_shared<SyntheticFrameSource>(CMVideoDimensions{80, 60}, 200);
        hardware.camera(AVCaptureDevice::Position::front)->frameSource =
            std::make_shared<SyntheticFrameSource>(CMVideoDimensions{64, 48}, 200);
    }
    ~CamCoreInRealTime() override {
        // Lets reports still queued on the main queue run before the members are destroyed.
        runtime.runFor(0.05);  // the reports still queued
    }
    // Dismisses the presented controller, once presented, and waits until it has disappeared.
    void dismiss() {
        // A dismissal during the presentation's transition is not waited out, so the presentation
        // must finish first, within 10 s.
        ASSERT_TRUE(runtime.runUntil([&] { return !host.window->isTransitioning(); }, 10));
        host.dismiss();
        ASSERT_TRUE(runtime.runUntil(
            [&] {
                return !host.root->presentedViewController() && !host.window->isTransitioning();
            },
            10));
    }

    // Members initialize in declaration order, so the environment with its real runtime exists
    // before the runtime, hardware and host are taken from it.
    Environment env{std::make_unique<RealRuntime>()};
    Runtime& runtime = env.runtime();
    SimulatedCameraHardware& hardware = SimulatedCameraHardware::current();
    lumora::testing::PrintCapture printed;
    std::shared_ptr<lumora::testing::RecordingCameraDelegate> delegate =
        std::make_shared<lumora::testing::RecordingCameraDelegate>();
    lumora::testing::CameraHost host{env};
};

// Here the session queue would be free to configure the session while the subclass's view
// loading still runs.
TEST_F(CamCoreInRealTime, ConfiguresWithTheSubclassSettingsStartsAndStops) {
    auto screen = std::make_shared<FrontCameraScreen>();
    screen->cameraDelegate = delegate;
    host.present(screen);
    // Waits for five frames on real threads, up to 10 s.
    ASSERT_TRUE(runtime.runUntil([&] { return screen->frames >= 5; }, 10));
    host.dismiss();
    ASSERT_TRUE(runtime.runUntil([&] { return delegate->reports().size() >= 2; }, 10));
    runtime.runFor(0.05);
    EXPECT_EQ(delegate->reports(), (Reports{"start", "stop"}));
    EXPECT_TRUE(screen->allOnFrameQueue);
    // 64-wide frames come only from the front camera, so the subclass's choice reached the
    // configuration.
    EXPECT_EQ(screen->lastWidth, 64) << "the front camera";
    EXPECT_FALSE(screen->session->isRunning());
}

TEST_F(CamCoreInRealTime, TheConfigurationWaitsForASlowSubclassViewLoading) {
    auto screen = std::make_shared<SlowFrontCameraScreen>();
    host.present(screen);
    ASSERT_TRUE(runtime.runUntil(
        [&] { return screen->session->isRunning() || screen->setupResult != SetupResult::success; },
        10));
    EXPECT_EQ(screen->currentCamera, CameraSelection::front);
    EXPECT_EQ(screen->videoDevice.load()->position(), AVCaptureDevice::Position::front);
    // The front camera's high preset replaces the owner's 640 × 480.
    EXPECT_EQ(screen->session->sessionPreset(), AVCaptureSession::Preset::high)
        << "the front camera's preset, not the owner's 640 x 480";
    dismiss();
}

// The application leaves and returns again and again while the screen starts its camera, as a
// host's background and foreground actions would: the dismissal always leaves the camera off.
TEST_F(CamCoreInRealTime, BackgroundStormsNeverLeaveTheCameraOnAfterTheDismissal) {
    auto& application = UIApplication::shared();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto camera = std::make_shared<lumora::testing::FrameCountingCamera>();
        camera->cameraDelegate = delegate;
        host.present(camera);
        // 40 toggles, one every millisecond: even ones send the application to the background, odd
        // ones bring it back, so each round ends in the foreground.
        for (int toggle = 0; toggle < 40; ++toggle) {
            if (toggle % 2 == 0) {
                application.enterBackground();
            } else {
                application.enterForeground();
            }
            runtime.runFor(0.001);
        }
        dismiss();
        // Whatever state the storm left, the dismissal turns the session and the flag off.
        EXPECT_FALSE(camera->session->isRunning());
        EXPECT_FALSE(camera->isSessionRunning);
    }
}
