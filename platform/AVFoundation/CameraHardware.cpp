/*
 * Fetches the environment's hardware service, built with makeDefault when the environment first
 * needs it.
 */
#include "platform/AVFoundation/CameraHardware.h"

#include "platform/Foundation/Environment.h"

namespace platform {

CameraHardware& CameraHardware::current() {
    return Environment::current().service<CameraHardware>(&CameraHardware::makeDefault);
}

}  // namespace platform
