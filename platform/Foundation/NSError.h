#pragma once

#include <optional>
#include <string>

namespace platform {

// An error the platform reports: a domain, a code and, when the reporter gave one, a description.
struct NSError {
    std::string domain;
    long code = 0;
    std::optional<std::string> description;

    // The given description, or the platform's generic text naming domain and code.
    std::string localizedDescription() const;
};

}  // namespace platform
