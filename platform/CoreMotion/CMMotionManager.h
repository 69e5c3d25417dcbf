#pragma once

#include <functional>
#include <memory>

#include "platform/CoreMotion/CMAccelerometerData.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/NSError.h"

namespace platform {

// Receives each delivery: a reading, or (data absent) the error that took its place.
using CMAccelerometerHandler =
    std::function<void(std::shared_ptr<const CMAccelerometerData>, std::shared_ptr<const NSError>)>;

// Reads the device's accelerometer at a fixed interval and hands each reading to a handler on a
// queue. Updates end with stopAccelerometerUpdates() or with the manager. Its members are used on
// one thread (the main thread); deliveries run on the queue given.
class CMMotionManager {
  public:
    // The shortest interval the hardware offers (100 readings a second); shorter ones are raised
    // to it.
    static constexpr double kMinimumUpdateInterval = 0.01;

    CMMotionManager() = default;
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    // Seconds between readings; read when updates start.
    double accelerometerUpdateInterval = kMinimumUpdateInterval;

    // Delivers a reading on `queue` every update interval from now on, the first one interval
    // after the call. Starting again replaces the handler.
    void startAccelerometerUpdates(std::shared_ptr<DispatchQueue> queue,
                                   CMAccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return updates_ != nullptr; }

  private:
    struct Updates;
    static void scheduleNext_(const std::shared_ptr<Updates>& updates);

    std::shared_ptr<Updates> updates_;
};

}  // namespace platform
