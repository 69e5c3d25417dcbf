#pragma once

#include <stdexcept>
#include <string>

#include "platform/Foundation/TextCut.h"

namespace platform {

// A video file or camera device that cannot be read; the message names it and says why. A name
// longer than kShownName bytes (a path from a scenario file may be any length) is cut.
class VideoInputError : public std::runtime_error {
  public:
    VideoInputError(const std::string& input, const std::string& reason)
        : std::runtime_error("cannot read video from '" + cutInMiddle(input, kShownName) +
                             "': " + reason) {}

    static constexpr std::size_t kShownName = 256;
};

}  // namespace platform
