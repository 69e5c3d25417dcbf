/*
 * Turns changes on a capture screen into log events by comparing the screen, on each poll, with
 * what the previous poll kept in this object's fields. The constructor builds a map from localized
 * text to key and subscribes to the session's start and stop notifications. Those notifications
 * log at once, and the destructor removes the subscriptions through token_. poll holds a strong
 * reference to the screen only while it runs, and calls five checks in a fixed order, so the
 * events one poll finds are logged in that order.
 */
#include "host/run/CaptureObserver.h"

#include "host/scenario/Scenario.h"
#include "lumora/Localizations/Localization.h"
#include "lumora/Model/LivenessTests/HeadRotationLivenessTest.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/UIKit/UIAlertController.h"

namespace host {
namespace {

using Screen = lumora::LivenessDetectionViewController;
using lumora::Localization;

// Names a test by its place in the screen's liveness parameters. An index past their checks, or
// missing parameters, reads "takePhoto".
std::string checkName(const Screen& screen, std::size_t index) {
    const auto& checks = screen.livenessParameters;
    if (checks && index < checks->livenessChecks.size()) {
        return std::string(rawValue(checks->livenessChecks[index]));
    }
    return "takePhoto";
}

}  // namespace

CaptureObserver::CaptureObserver(const std::shared_ptr<Screen>& screen, EventLog& log,
                                 double origin)
    : screen_(screen), log_(log), origin_(origin) {
    for (int raw = 0; raw < Localization::kKeyCount; ++raw) {
        auto key = static_cast<Localization::Keys>(raw);
        auto text = Localization::forKey(key);
        // Empty texts are skipped. When two keys share one text, emplace keeps the first, which
        // has the lowest raw value.
        if (!text.empty()) keysByText_.emplace(text, Localization::rawValue(key));
    }
    // The session starts and stops on its own queue, so these may come from another thread.
    auto& centre = platform::NotificationCenter::defaultCenter();
    auto session = std::static_pointer_cast<void>(screen->session);
    for (auto [name, event] :
         {std::pair{platform::AVCaptureSessionDidStartRunningNotification, "sessionStarted"},
          std::pair{platform::AVCaptureSessionDidStopRunningNotification, "sessionStopped"}}) {
        centre.addObserver(
            token_, name, session,
            [this, event = event](const platform::Notification&) { log_.record(event); });
    }
}

CaptureObserver::~CaptureObserver() {
    platform::NotificationCenter::defaultCenter().removeObserver(token_);
}

void CaptureObserver::recordTests() {
    auto screen = screen_.lock();
    if (!screen || !screen->livenessProcess) return;
    const auto& tests = screen->livenessProcess->livenessTests;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        // Stamped at time 0 instead of the clock's time, so these events sort ahead of events
        // stamped later.
        Json fields = {{"index", i}, {"check", checkName(*screen, i)}};
        if (auto turn = std::dynamic_pointer_cast<lumora::HeadRotationLivenessTest>(tests[i])) {
            using Direction = lumora::HeadRotationLivenessTest::Direction;
            fields["side"] = turn->rotationDirection == Direction::left ? "left" : "right";
        }
        log_.recordAt(0, "testBuilt", std::move(fields));
    }
}

void CaptureObserver::poll() {
    auto screen = screen_.lock();
    if (!screen) return;
    pollStart_(*screen);
    pollInstruction_(*screen);
    pollPresence_(*screen);
    pollTests_(*screen);
    pollAlert_(*screen);
}

void CaptureObserver::pollStart_(Screen& screen) {
    // A nonzero startingTime marks the first frame; the event carries that frame's time relative
    // to origin_, not the poll's time.
    if (!firstFrame_ && screen.startingTime != 0) {
        firstFrame_ = true;
        log_.recordAt(screen.startingTime - origin_, "firstFrame");
    }
    if (!testsEnabled_ && screen.canAdvanceTests) {
        testsEnabled_ = true;
        log_.record("testsEnabled");
    }
}

void CaptureObserver::pollInstruction_(Screen& screen) {
    auto label = screen.instructionsLabel.lock();
    // A missing label changes nothing. Because the optional texts themselves are compared, a label
    // cleared to no text is still reported, with text "".
    if (!label || label->text == instruction_) return;
    instruction_ = label->text;
    const std::string text = instruction_.value_or("");
    auto key = keysByText_.find(text);
    log_.record(
        "instruction",
        {{"key", key == keysByText_.end() ? Json(nullptr) : Json(key->second)}, {"text", text}});
}

void CaptureObserver::pollPresence_(Screen& screen) {
    // The look the screen settles in; the cross-fades between them are not reported.
    if (screen.faceState == Screen::FaceFeedbackState::ANIMATING || screen.faceState == presence_) {
        return;
    }
    presence_ = screen.faceState;
    log_.record("presence", {{"state", Screen::rawValue(presence_)}});
}

void CaptureObserver::pollTests_(Screen& screen) {
    // Every face-lost report counts one restart in the analytics record.
    auto restarts = screen.analytics().restart_count;
    // Catches up with one faceLost per restart counted since the last poll, so two restarts
    // between polls log two events.
    for (; restarts_ < restarts; ++restarts_) log_.record("faceLost");
    const auto& process = screen.livenessProcess;
    if (!process) return;
    // As the engine reports passed tests: each but the last while it waits for the next test to
    // begin, the last when the whole process has finished.
    if (process->justFinishedTest && !justFinishedTest_) {
        log_.record("testPassed", {{"index", process->currentTestIndex}});
    }
    // Stored on every poll, so the flag must fall back to false before the next rise logs another
    // pass.
    justFinishedTest_ = process->justFinishedTest;
    if (process->finished && !finished_) {
        log_.record("testPassed", {{"index", process->livenessTests.size() - 1}});
    }
    finished_ = process->finished;
}

void CaptureObserver::pollAlert_(Screen& screen) {
    auto alert =
        std::dynamic_pointer_cast<platform::UIAlertController>(screen.presentedViewController());
    // Compared with the alert last logged, so an alert shown across many polls is logged once,
    // while a new alert object is logged even with the same text.
    if (!alert || alert == alert_.lock()) return;
    alert_ = alert;
    log_.record("settingsAlert",
                {{"title", alert->title.value_or("")}, {"message", alert->message.value_or("")}});
}

}  // namespace host
