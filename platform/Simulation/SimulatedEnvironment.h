#pragma once

#include "platform/Foundation/Environment.h"
#include "platform/Simulation/SimulatedRuntime.h"

namespace platform {

// A platform environment in virtual time, for tests and the host's default mode.
class SimulatedEnvironment : public Environment {
  public:
    explicit SimulatedEnvironment(double startDate = SimulatedRuntime::kStartDate)
        : Environment(std::make_unique<SimulatedRuntime>(startDate)) {}

    SimulatedRuntime& sim() { return static_cast<SimulatedRuntime&>(runtime()); }
};

}  // namespace platform
