#pragma once

#include <memory>

#include "host/run/EventLog.h"
#include "platform/FaceDetection/FaceDetector.h"

namespace host {

// A face detector that hands each frame to another and records each of its answers in the run's
// event log as it reaches the screen: a `faces` event with the frame's time (`frameTime`, seconds
// since the presentation, as the log's `t`) and its faces as FaceReading shows them, or the
// detector's `error`. It changes nothing of what the screen hears.
class LoggingFaceDetector : public platform::FaceDetector {
  public:
    // `origin`: the clock's time of the presentation, read as each frame is submitted. The log
    // and the origin outlive the detector's answers.
    LoggingFaceDetector(std::shared_ptr<platform::FaceDetector> detector, EventLog& log,
                        const double& origin);

    void detect(const platform::DetectorImage& image, Completion completion) override;

  private:
    const std::shared_ptr<platform::FaceDetector> detector_;
    EventLog& log_;
    const double& origin_;
};

}  // namespace host
