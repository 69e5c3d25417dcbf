#pragma once

#include <mutex>
#include <optional>

#include "platform/CoreMotion/Accelerometer.h"
#include "platform/CoreMotion/CMAccelerometerData.h"
#include "platform/Foundation/NSError.h"

namespace platform {

// The device's accelerometer, driven by tests: every reading a motion manager takes is the
// current acceleration, or the scripted error while one is set. One per environment; thread-safe.
class SimulatedAccelerometer : public Accelerometer {
  public:
    static SimulatedAccelerometer& current();

    void setAcceleration(CMAcceleration acceleration);
    // While an error is set, readings carry it instead of data; none restores the readings.
    void setError(std::optional<NSError> error);
    Reading read() const override;

  private:
    mutable std::mutex mutex_;
    CMAcceleration acceleration_{0, -1, 0};  // upright, in portrait
    std::optional<NSError> error_;
};

}  // namespace platform
