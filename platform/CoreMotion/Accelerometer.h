#pragma once

#include <memory>
#include <optional>

#include "platform/CoreMotion/CMAccelerometerData.h"
#include "platform/Foundation/NSError.h"

namespace platform {

// The device's accelerometer as the motion manager reads it, one per environment; made on first
// use with makeDefault(). Thread-safe.
class Accelerometer {
  public:
    virtual ~Accelerometer() = default;

    // The current environment's accelerometer.
    static Accelerometer& current();

    // What a reading yields: an acceleration, or an error instead.
    struct Reading {
        std::optional<CMAcceleration> acceleration;
        std::optional<NSError> error;
    };

    virtual Reading read() const = 0;

  private:
    // The platform's accelerometer, made where it is implemented (this platform's is simulated).
    static std::unique_ptr<Accelerometer> makeDefault();
};

}  // namespace platform
