/*
 * Runs one scenario against the liveness capture screen and returns what came of it. The camera
 * permission, the camera's pictures (a video file, a webcam or the drawn scene) and the face
 * detector are set up first. A host window then presents the screen, the scenario's actions are
 * posted on the main queue, and the runtime runs until the delegate reports an outcome or the
 * scenario's duration ends. Every event is timed from `origin`, which is read by reference
 * everywhere and moved to just before the presentation. The runtime is wound down last, after the
 * results and events are taken.
 */
#include "host/run/ScenarioRunner.h"

#include <algorithm>

#include "host/run/CaptureObserver.h"
#include "host/run/HostDelegate.h"
#include "host/run/LoggingFaceDetector.h"
#include "host/run/ScreenObserver.h"
#include "host/scenario/ScenarioFrameSource.h"
#include "host/scenario/ScenarioParser.h"
#include "lumora/LumoraApi.h"
#include "lumora/Utilities/RandomSource.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/CameraInput/VideoFileFrameSource.h"
#include "platform/CameraInput/VideoInputError.h"
#include "platform/CameraInput/WebcamFrameSource.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Foundation/Print.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/SimulatedFaceDetectorSettings.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UIWindow.h"

namespace host {
namespace {

using Screen = lumora::LivenessDetectionViewController;
using platform::AVAuthorizationStatus;

// A real-time run gets a plain Environment around a RealRuntime; any other run gets a
// SimulatedEnvironment.
std::unique_ptr<platform::Environment> makeEnvironment(bool realtime) {
    if (realtime) {
        return std::make_unique<platform::Environment>(std::make_unique<platform::RealRuntime>());
    }
    return std::make_unique<platform::SimulatedEnvironment>();
}

// The camera permission as the scenario has it, or the question the user will answer.
void setAuthorization(const ScenarioCamera& camera) {
    auto& hardware = platform::SimulatedCameraHardware::current();
    // Starts as authorized, which is what the authorized case leaves in place.
    auto status = AVAuthorizationStatus::authorized;
    switch (camera.authorization) {
        case CameraAuthorization::authorized:
            break;
        case CameraAuthorization::denied:
            status = AVAuthorizationStatus::denied;
            break;
        case CameraAuthorization::restricted:
            status = AVAuthorizationStatus::restricted;
            break;
        // The screen sees notDetermined and asks; the hardware then answers grant or refuse after
        // `answerAfter`.
        case CameraAuthorization::grant:
        case CameraAuthorization::refuse:
            status = AVAuthorizationStatus::notDetermined;
            hardware.userGrantsAccess = camera.authorization == CameraAuthorization::grant;
            hardware.accessAnswerDelay = camera.answerAfter;
            break;
    }
    hardware.setAuthorizationStatus(platform::AVMediaType::video, status);
}

// What every camera films, and how many frames it has given.
struct CameraFeed {
    std::shared_ptr<platform::FrameSource> source;
    // Reads the count from the source each time it is called, so it always gives the current
    // figure.
    std::function<long()> framesTaken;
    std::shared_ptr<ScenarioFrameSource> scene;  // when the scenario's scene is drawn
};

template <typename Source>
CameraFeed feedOf(std::shared_ptr<Source> source) {
    // The raw pointer stays valid only while this feed's `source` holds the object.
    return {source, [raw = source.get()] { return long(raw->framesTaken); }, nullptr};
}

// A webcam gets a moment to start giving pictures, as a camera does when it is switched on.
constexpr double kWebcamStartLimit = 5;

// A video file wins over a webcam when both are given; with neither, the scenario's scene is
// drawn.
CameraFeed makeFeed(const Scenario& scenario) {
    const auto& camera = scenario.camera;
    if (!camera.video.empty()) {
        std::optional<platform::CMVideoDimensions> size;
        // Without a given size the video source keeps its nullopt default.
        if (camera.sizeGiven) size = platform::CMVideoDimensions{camera.width, camera.height};
        // A film beyond what a camera delivers would cost the run that much more to decode.
        auto withinLimits = [](int width, int height, double fps) -> std::optional<std::string> {
            auto fault = ScenarioParser::beyondCameraLimits(width, height, fps);
            if (!fault) return std::nullopt;
            return "the film is beyond a camera's limits: " + fault->message;
        };
        return feedOf(
            std::make_shared<platform::VideoFileFrameSource>(camera.video, size, withinLimits));
    }
    if (!camera.webcam.empty()) {
        // The webcam is asked for 1280x720 pictures.
        auto webcam = std::make_shared<platform::WebcamFrameSource>(
            camera.webcam, platform::VideoInput::Options{{"video_size", "1280x720"}});
        // Throws when no picture arrives in time, e.g. "no picture came within 5 seconds", naming
        // the device; setUpPlatform turns this into a RunSetupError.
        if (!webcam->waitForPicture(kWebcamStartLimit)) {
            throw platform::VideoInputError(
                camera.webcam,
                "no picture came within " + std::to_string(int(kWebcamStartLimit)) + " seconds");
        }
        return feedOf(webcam);
    }
    auto scene = std::make_shared<ScenarioFrameSource>(scenario);
    auto feed = feedOf(scene);
    feed.scene = scene;
    return feed;
}

// The camera permission, every camera's pictures and the face detector, from the scenario.
// Throws RunSetupError (naming the file or device) when the pictures or the detector's model
// cannot be read.
CameraFeed setUpPlatform(const Scenario& scenario) {
    // The permission is set before the feed is made.
    setAuthorization(scenario.camera);
    CameraFeed feed;
    try {
        feed = makeFeed(scenario);
    } catch (const platform::VideoInputError& error) {
        throw RunSetupError(error.what());
    }
    auto& hardware = platform::SimulatedCameraHardware::current();
    // Both positions get the same source, so whichever camera the screen opens sees the same
    // pictures; a position with no camera is skipped.
    for (auto position :
         {platform::AVCaptureDevice::Position::front, platform::AVCaptureDevice::Position::back}) {
        if (auto camera = hardware.camera(position)) camera->frameSource = feed.source;
    }
    if (scenario.detector == DetectorKind::landmarks) {
        // install() returns an error message on failure, which becomes the setup error.
        if (auto error = platform::LandmarkFaceDetector::install()) throw RunSetupError(*error);
    }
    // The latency applies whichever detector kind is used.
    platform::Environment::current().service<platform::SimulatedFaceDetectorSettings>().latency =
        scenario.detectorLatency;
    return feed;
}

// From now on each detector the screen makes, of the backend the scenario chose, records its
// answers in `log`.
void logDetectorAnswers(EventLog& log, const double& origin) {
    // Wraps whatever factory is installed now. `log` and `origin` are held by reference, so they
    // must outlive every detector made, and a later change to `origin` is seen by each detector.
    platform::FaceDetector::setFactory(
        [chosen = platform::FaceDetector::factory(), &log,
         &origin](const auto& options) -> std::shared_ptr<platform::FaceDetector> {
            auto detector = chosen(options);
            // A backend that makes no detector stays without one instead of getting a wrapper
            // around null.
            if (!detector) return nullptr;
            return std::make_shared<LoggingFaceDetector>(std::move(detector), log, origin);
        });
}

// What a host writes to get a capture screen.
std::shared_ptr<Screen> makeScreen(const std::shared_ptr<HostDelegate>& delegate,
                                   const Scenario& scenario) {
    return lumora::LumoraApi::getNewLivenessDetection(
        delegate, lumora::LivenessParameters(scenario.checks), scenario.detectionParameters);
}

// Taps the first action with the given style that has a title, by that title; false when no alert
// is presented or none matches.
bool tapAlertButton(Screen& screen, platform::UIAlertAction::Style style) {
    auto alert =
        std::dynamic_pointer_cast<platform::UIAlertController>(screen.presentedViewController());
    if (!alert) return false;
    for (const auto& action : alert->actions()) {
        if (action->style == style && action->title) return alert->tapAction(*action->title);
    }
    return false;
}

// Library lines become events while it lives.
class PrintsToLog {
  public:
    // The previous sink is kept and put back on destruction; copying is deleted so it cannot be
    // put back twice.
    explicit PrintsToLog(EventLog& log)
        : previous_(platform::setPrintSink([&log](std::string_view line) {
              log.record("print", {{"text", line}});
          })) {}
    ~PrintsToLog() { platform::setPrintSink(previous_); }
    PrintsToLog(const PrintsToLog&) = delete;
    PrintsToLog& operator=(const PrintsToLog&) = delete;

  private:
    platform::PrintSink previous_;
};

void scheduleActions(const Scenario& scenario, const std::weak_ptr<Screen>& screen, EventLog& log) {
    auto& runtime = platform::Environment::current().runtime();
    for (const auto& action : scenario.actions) {
        // Each action runs kActionLead seconds before its time (never before now) and is logged at
        // its scenario time `t`. The weak pointer keeps queued actions from holding the screen;
        // once it is gone, the action is logged as not reached.
        runtime.main().post(
            [screen, &log, action] {
                auto strong = screen.lock();
                bool reached = strong && ScenarioRunner::perform(action.kind, *strong);
                log.recordAt(action.t, "action",
                             {{"do", rawValue(action.kind)}, {"reached", reached}});
            },
            std::max(0.0, action.t - ScenarioRunner::kActionLead));
    }
}

// Ends the run as an application would end it: the capture screen goes away (if it is still
// there), its camera stops and the detector's answers in flight arrive, so that no pending block
// is left holding the screen when the runtime stops.
void windDown(const platform::UIWindow& window, platform::UIViewController& root) {
    auto& runtime = platform::Environment::current().runtime();
    // Waits at most two transition durations for a running transition, then dismisses without
    // animation and drains pending work before shutting down.
    runtime.runUntil([&] { return !window.isTransitioning(); }, 2 * root.kTransitionDuration);
    root.dismiss(false);
    runtime.runUntilIdle();
    runtime.shutdown();
}

}  // namespace

// Whether the action reached its target: close needs a live button that takes the tap, and the
// alert actions need an alert with a matching button. The other kinds always report true.
bool ScenarioRunner::perform(ScenarioActionKind kind, Screen& screen) {
    switch (kind) {
        case ScenarioActionKind::close: {
            auto button = screen.closeButton.lock();
            return button && platform::UIEventInjector::tap(button);
        }
        case ScenarioActionKind::settingsAlertOK:
            // The alert's OK button is its cancel-style action and its Settings button is its
            // default-style action.
            return tapAlertButton(screen, platform::UIAlertAction::Style::cancel);
        case ScenarioActionKind::settingsAlertSettings:
            return tapAlertButton(screen, platform::UIAlertAction::Style::defaultStyle);
        case ScenarioActionKind::hostAlertOn:
        case ScenarioActionKind::hostAlertOff:
            screen.isAlertOn = kind == ScenarioActionKind::hostAlertOn;
            return true;
        case ScenarioActionKind::eyesCheckOff:
        case ScenarioActionKind::eyesCheckOn:
            screen.setEyesCheckEnable(kind == ScenarioActionKind::eyesCheckOn);
            return true;
        case ScenarioActionKind::background:
            platform::UIApplication::shared().enterBackground();
            return true;
        case ScenarioActionKind::foreground:
            platform::UIApplication::shared().enterForeground();
            return true;
    }
    return false;
}

RunResult ScenarioRunner::run(const Scenario& scenario, const RunOptions& options) {
    auto environment = makeEnvironment(options.realtime);
    auto& runtime = environment->runtime();
    auto feed = setUpPlatform(scenario);
    // Seeding only when asked leaves other runs random.
    if (options.seed) lumora::RandomSource::seed(*options.seed);

    // Log times during setup count from here; they restart at the presentation below.
    double origin = runtime.now();
    auto listener = options.listener;
    if (options.screen) {
        // The screen recorder sees each event before the caller's listener does.
        listener = [screen = options.screen, inner = options.listener](const Event& event) {
            screen->event(event);
            if (inner) inner(event);
        };
    }
    // Event times are runtime.now() minus `origin`, read through the reference each time.
    EventLog log([&runtime, &origin] { return runtime.now() - origin; }, listener,
                 scenario.duration);
    PrintsToLog prints(log);
    if (options.logFaces) logDetectorAnswers(log, origin);

    // The host application's own screen, from which it presents the capture screen.
    auto window = std::make_shared<platform::UIWindow>();
    auto root = std::make_shared<platform::UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Lets the host window settle before the capture screen is made.
    runtime.runUntilIdle();

    auto delegate = std::make_shared<HostDelegate>(log);
    auto screen = makeScreen(delegate, scenario);
    // The screen is made with the delegate, so the delegate learns of the screen only afterwards.
    delegate->screen = screen;
    if (!scenario.eyesCheck) screen->setEyesCheckEnable(false);

    // Moves time zero to just before the presentation, for the log, the detector wrappers and the
    // scene alike.
    origin = runtime.now();
    if (feed.scene) feed.scene->origin = origin;
    RunResult result;
    {
        CaptureObserver observer(screen, log, origin);
        observer.recordTests();
        if (options.screen) options.screen->begin(*window, [&log] { return log.now(); });
        // The delegate has the observer poll just before it reports.
        delegate->beforeReport = [&observer] { observer.poll(); };
        scheduleActions(scenario, screen, log);
        root->present(screen, true, [&log] { log.record("presented"); });
        // Stops once the delegate has an outcome, or after the scenario's duration, polling and
        // reporting progress on each pass.
        runtime.runUntil(
            [&] {
                observer.poll();
                if (options.progress) options.progress(log.now(), feed.framesTaken());
                if (options.screen) options.screen->update(feed.framesTaken());
                return delegate->outcome != HostDelegate::Outcome::none;
            },
            scenario.duration);
        // A last poll catches the state at the stop; beforeReport is cleared because it refers to
        // the observer, which is about to go.
        observer.poll();
        delegate->beforeReport = nullptr;

        // Only a finished run carries the photos; with no outcome by the end, the run counts as
        // durationEnded with the reason "duration".
        switch (delegate->outcome) {
            case HostDelegate::Outcome::finished:
                result.exitStatus = ExitStatus::success;
                result.reason = "finished";
                result.photo = delegate->photo;
                result.croppedPhoto = delegate->croppedPhoto;
                break;
            case HostDelegate::Outcome::aborted:
                result.exitStatus = ExitStatus::aborted;
                result.reason = "aborted";
                break;
            case HostDelegate::Outcome::none:
                result.exitStatus = ExitStatus::durationEnded;
                result.reason = "duration";
                break;
        }
        result.analytics = screen->analytics();
        result.framesCaptured = feed.framesTaken();
        if (feed.scene) result.framesHeldPeak = feed.scene->framesHeldPeak();
        log.finish("end", {{"reason", result.reason},
                           {"exit", int(result.exitStatus)},
                           {"framesDropped", screen->framesDropped()}});
        if (options.screen) options.screen->end();
    }
    // Events are taken before winding down, so anything logged during wind-down is not in the
    // result.
    result.events = log.events();
    windDown(*window, *root);
    return result;
}

}  // namespace host
