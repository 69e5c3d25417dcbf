/*
 * Drives CMMotionManager against the simulated accelerometer in virtual time. start() sets the
 * update interval and registers a handler on the main queue. The handler records the current date,
 * whether it ran on the main thread, and whatever data or error it was given. since() turns an
 * offset into an absolute date counted from the runtime's start date, so that delivery times can
 * be compared exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/CoreMotion/CMMotionManager.h"
#include "platform/Simulation/SimulatedAccelerometer.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

namespace {

// One delivery as the handler saw it.
struct Delivery {
    double at;
    bool onMain;
    std::shared_ptr<const CMAccelerometerData> data;
    std::shared_ptr<const NSError> error;
};

class CMMotionManagerTest : public ::testing::Test {
  protected:
    // The interval is set before updates start so that the first tick already uses it.
    void start(double interval) {
        manager->accelerometerUpdateInterval = interval;
        manager->startAccelerometerUpdates(DispatchQueue::main(), [this](auto data, auto error) {
            deliveries.push_back({currentDate(), DispatchQueue::isMainThread(), data, error});
        });
    }
    double since(double seconds) { return SimulatedRuntime::kStartDate + seconds; }

    SimulatedEnvironment env;
    SimulatedAccelerometer& accelerometer = SimulatedAccelerometer::current();
    std::unique_ptr<CMMotionManager> manager = std::make_unique<CMMotionManager>();
    std::vector<Delivery> deliveries;
};

}  // namespace

TEST_F(CMMotionManagerTest, DeliversTheCurrentReadingOnTheQueueEveryInterval) {
    accelerometer.setAcceleration({0.1, -0.9, 0.2});
    start(0.1);
    EXPECT_TRUE(manager->isAccelerometerActive());
    // The tick at exactly 0.5 s falls inside this run, so it still sees the first reading.
    env.sim().runFor(0.5);
    accelerometer.setAcceleration({0.9, 0.1, 0});
    env.sim().runFor(0.5);

    // A 0.1 s interval over 1 s gives ticks at 0.1 through 1.0.
    ASSERT_EQ(deliveries.size(), 10u);
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        const auto& d = deliveries[i];
        EXPECT_DOUBLE_EQ(d.at, since(0.1 * static_cast<double>(i + 1))) << i;
        EXPECT_TRUE(d.onMain);
        ASSERT_TRUE(d.data);
        EXPECT_FALSE(d.error);
        // Each reading carries the date of its own delivery as its timestamp.
        EXPECT_DOUBLE_EQ(d.data->timestamp, d.at);
    }
    EXPECT_DOUBLE_EQ(deliveries[4].data->acceleration.x, 0.1);
    EXPECT_DOUBLE_EQ(deliveries[5].data->acceleration.x, 0.9);
}

TEST_F(CMMotionManagerTest, ADeliveryMayCarryAnErrorInsteadOfData) {
    start(0.1);
    env.sim().runFor(0.1);
    // Set after the tick at 0.1 s, so the ticks at 0.2 s and 0.3 s carry the error.
    accelerometer.setError(NSError{"CMErrorDomain", 109, std::nullopt});
    env.sim().runFor(0.2);
    accelerometer.setError(std::nullopt);
    env.sim().runFor(0.1);

    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_TRUE(deliveries[0].data);
    for (int i : {1, 2}) {
        EXPECT_FALSE(deliveries[i].data);
        ASSERT_TRUE(deliveries[i].error);
        EXPECT_EQ(deliveries[i].error->code, 109);
    }
    EXPECT_TRUE(deliveries[3].data) << "readings resume once the error is gone";
}

TEST_F(CMMotionManagerTest, StopRestartAndTheManagersEndCutDeliveriesOff) {
    start(0.1);
    // The ticks at 0.1 s and 0.2 s arrive before the stop at 0.25 s.
    env.sim().runFor(0.25);
    manager->stopAccelerometerUpdates();
    EXPECT_FALSE(manager->isAccelerometerActive());
    env.sim().runFor(1);
    EXPECT_EQ(deliveries.size(), 2u);

    start(0.5);  // a restart counts its interval from now
    env.sim().runFor(0.5);
    ASSERT_EQ(deliveries.size(), 3u);
    // The restart comes at 1.25 s, and 1.25 + 0.5 gives 1.75 s.
    EXPECT_DOUBLE_EQ(deliveries.back().at, since(1.75));

    // Destroying the manager must stop the updates and leave the simulator with nothing scheduled.
    manager.reset();
    env.sim().runFor(2);
    EXPECT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(env.sim().pendingEvents(), 0u) << "nothing keeps ticking for a manager gone";
}

TEST_F(CMMotionManagerTest, IntervalsBelowTheHardwareRateAreRaisedToIt) {
    start(0);
    env.sim().runFor(0.1);
    // Ten deliveries in 0.1 s mean that an interval of 0 was raised to 0.01 s.
    EXPECT_EQ(deliveries.size(), 10u);
}
