#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/run/EventLog.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"

namespace host {

// Watches a capture screen from the outside, as a host or a tester would, and logs what changes:
// the session's start and stop (from the notification centre), and, each time it is polled, the
// first frame, the end of the staged start, the instruction line's text, the face-presence look,
// lost faces, passed tests and the camera-permission alert. Poll it on the main thread after every
// event that may change the screen.
class CaptureObserver {
  public:
    CaptureObserver(const std::shared_ptr<lumora::LivenessDetectionViewController>& screen,
                    EventLog& log, double origin);
    ~CaptureObserver();
    CaptureObserver(const CaptureObserver&) = delete;
    CaptureObserver& operator=(const CaptureObserver&) = delete;

    // One testBuilt event per test of the screen's liveness process, the final photo test included.
    void recordTests();
    void poll();

  private:
    void pollStart_(lumora::LivenessDetectionViewController& screen);
    void pollInstruction_(lumora::LivenessDetectionViewController& screen);
    void pollPresence_(lumora::LivenessDetectionViewController& screen);
    void pollTests_(lumora::LivenessDetectionViewController& screen);
    void pollAlert_(lumora::LivenessDetectionViewController& screen);

    std::weak_ptr<lumora::LivenessDetectionViewController> screen_;
    EventLog& log_;
    const double origin_;
    // Identifies the notification registrations.
    const std::shared_ptr<int> token_ = std::make_shared<int>(0);
    // Instruction texts back to their keys.
    std::map<std::string, std::string> keysByText_;

    // What the last poll saw.
    bool firstFrame_ = false;
    bool testsEnabled_ = false;
    std::optional<std::string> instruction_;
    lumora::LivenessDetectionViewController::FaceFeedbackState presence_ =
        lumora::LivenessDetectionViewController::FaceFeedbackState::NO_FACE;
    std::int64_t restarts_ = 0;
    bool justFinishedTest_ = false;
    bool finished_ = false;
    std::weak_ptr<platform::UIViewController> alert_;
};

}  // namespace host
