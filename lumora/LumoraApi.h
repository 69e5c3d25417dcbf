#pragma once

#include <memory>
#include <string>

#include "platform/Foundation/Bundle.h"

namespace lumora {

// The library's public entry class. Its members belong to the class; nothing is cached.
class LumoraApi {
  public:
    LumoraApi() = default;

    // The framework bundle, which holds the library's resources.
    static std::shared_ptr<platform::Bundle> bundle();

    // "CFBundleShortVersionString" of the bundle's info dictionary (Info.json) when it is a
    // string, else "0.0.0".
    static std::string shortVersion();

    // shortVersion, then "(", "CFBundleVersion" when it is a string (else "0"), and ")".
    static std::string longVersion();
};

}  // namespace lumora
