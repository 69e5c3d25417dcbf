#pragma once

#include <atomic>

namespace platform {

// Environment service: how the recorded-faces detector behaves. A scenario or a test may change it
// at any time; each submission reads it once, when it is made.
struct SimulatedFaceDetectorSettings {
    static constexpr double kDefaultLatency = 0.02;

    // Seconds from a frame's submission to its answer on the main queue.
    std::atomic<double> latency{kDefaultLatency};
};

}  // namespace platform
