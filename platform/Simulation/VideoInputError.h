#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A video file or camera device that cannot be read; the message names it and says why.
class VideoInputError : public std::runtime_error {
  public:
    VideoInputError(const std::string& input, const std::string& reason)
        : std::runtime_error("cannot read video from '" + input + "': " + reason) {}
};

}  // namespace platform
