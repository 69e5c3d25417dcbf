#pragma once

namespace platform {

// Acceleration along the device's axes, in units of g (x to the right, y up the screen, z out of
// it).
struct CMAcceleration {
    double x = 0;
    double y = 0;
    double z = 0;
};

// One accelerometer reading.
struct CMAccelerometerData {
    CMAcceleration acceleration;
    double timestamp = 0;  // when it was read, on the monotonic clock
};

}  // namespace platform
