#pragma once

#include <string>

namespace platform {

// A new random (version 4) universally unique identifier.
struct UUID {
    UUID();

    // The standard text form, upper-case hexadecimal: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    const std::string uuidString;
};

}  // namespace platform
