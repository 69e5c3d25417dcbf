#include "platform/CoreMotion/CMMotionManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/CoreMotion/Accelerometer.h"
#include "platform/Foundation/Environment.h"

namespace platform {

// One run of updates, from a start to the matching stop. Pending deliveries refer to it weakly, so
// a stop or the manager's end cuts them off.
struct CMMotionManager::Updates {
    std::shared_ptr<DispatchQueue> queue;
    CMAccelerometerHandler handler;
    double interval;
    double nextDue;  // touched only at the start and by the deliveries, one at a time
    std::atomic<bool> active{true};
};

CMMotionManager::~CMMotionManager() {
    stopAccelerometerUpdates();
}

void CMMotionManager::startAccelerometerUpdates(std::shared_ptr<DispatchQueue> queue,
                                                CMAccelerometerHandler handler) {
    stopAccelerometerUpdates();
    auto updates = std::make_shared<Updates>();
    updates->queue = std::move(queue);
    updates->handler = std::move(handler);
    double interval = std::isfinite(accelerometerUpdateInterval) ? accelerometerUpdateInterval : 0;
    updates->interval = std::max(interval, kMinimumUpdateInterval);
    updates->nextDue = monotonicTime() + updates->interval;
    updates_ = updates;
    scheduleNext_(updates);
}

void CMMotionManager::stopAccelerometerUpdates() {
    if (!updates_) return;
    updates_->active = false;
    updates_.reset();
}

void CMMotionManager::scheduleNext_(const std::shared_ptr<Updates>& updates) {
    // Each reading is due one interval after the previous one was due, not after it ran, so that
    // slow deliveries do not drift behind the interval.
    updates->queue->asyncAfter(
        updates->nextDue - monotonicTime(), [weak = std::weak_ptr<Updates>(updates)] {
            auto updates = weak.lock();
            if (!updates || !updates->active) return;
            updates->nextDue += updates->interval;
            auto reading = Accelerometer::current().read();
            if (reading.acceleration) {
                auto data = std::make_shared<CMAccelerometerData>();
                data->acceleration = *reading.acceleration;
                data->timestamp = monotonicTime();
                updates->handler(std::move(data), nullptr);
            } else {
                updates->handler(nullptr, std::make_shared<const NSError>(*reading.error));
            }
            if (updates->active) scheduleNext_(updates);
        });
}

}  // namespace platform
