#include "platform/Simulation/SimulatedAccelerometer.h"

#include "platform/Foundation/Environment.h"

namespace platform {

SimulatedAccelerometer& SimulatedAccelerometer::current() {
    return Environment::current().service<SimulatedAccelerometer>();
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
    if (error_) return {std::nullopt, error_};
    return {acceleration_, std::nullopt};
}

}  // namespace platform
