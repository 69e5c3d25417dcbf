/*
 * Returns the environment's shared accelerometer, which the environment makes with makeDefault on
 * first request.
 */
#include "platform/CoreMotion/Accelerometer.h"

#include "platform/Foundation/Environment.h"

namespace platform {

Accelerometer& Accelerometer::current() {
    return Environment::current().service<Accelerometer>(&Accelerometer::makeDefault);
}

}  // namespace platform
