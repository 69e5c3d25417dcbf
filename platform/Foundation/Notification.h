#pragma once

#include <memory>
#include <string>

namespace platform {

// One posted notification: its name and the object that posted it (null when none was given).
struct Notification {
    using Name = std::string;

    Name name;
    std::shared_ptr<void> object;
};

}  // namespace platform
