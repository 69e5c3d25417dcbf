/*
 * Returns the environment's single UIDevice service.
 */
#include "platform/UIKit/UIDevice.h"

#include "platform/Foundation/Environment.h"

namespace platform {

UIDevice& UIDevice::current() {
    return Environment::current().service<UIDevice>();
}

}  // namespace platform
