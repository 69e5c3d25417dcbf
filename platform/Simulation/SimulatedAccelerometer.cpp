/*
 * Lets tests script the accelerometer: setters store an acceleration or an error under one mutex,
 * and read reports whichever applies.
 */
#include "platform/Simulation/SimulatedAccelerometer.h"

namespace platform {

// The platform's only accelerometer is the simulated one.
std::unique_ptr<Accelerometer> Accelerometer::makeDefault() {
    return std::make_unique<SimulatedAccelerometer>();
}

SimulatedAccelerometer& SimulatedAccelerometer::current() {
    // The downcast relies on the current accelerometer having come from makeDefault, which builds
    // this type.
    return static_cast<SimulatedAccelerometer&>(Accelerometer::current());
}

void SimulatedAccelerometer::setAcceleration(CMAcceleration acceleration) {
    std::lock_guard lock(mutex_);
    acceleration_ = acceleration;
}

void SimulatedAccelerometer::setError(std::optional<NSError> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

SimulatedAccelerometer::Reading SimulatedAccelerometer::read() const {
    std::lock_guard lock(mutex_);
    // An error wins; the stored acceleration is kept and returns once the error is cleared.
    if (error_) return {std::nullopt, error_};
    return {acceleration_, std::nullopt};
}

}  // namespace platform
