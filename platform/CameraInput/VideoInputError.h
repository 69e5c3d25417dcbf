#pragma once

#include <stdexcept>
#include <string>

#include "platform/Foundation/TextCut.h"

namespace platform {

// A video file or camera device that cannot be read; the message names it and says why. A name
// longer than kShownName bytes (a path from a scenario file may be any length) is cut.
class VideoInputError : public std::runtime_error {
  public:
    enum class Kind {
        unreadable,
        unknownFormat,  // the file is of no format FFmpeg knows
    };

    VideoInputError(const std::string& input, const std::string& reason,
                    Kind fault = Kind::unreadable)
        : std::runtime_error("cannot read video from " + shown(input) + ": " + reason),
          kind(fault) {}

    // An error whose message, naming the input itself, is `message` as it stands.
    static VideoInputError plain(const std::string& message) { return VideoInputError(message); }

    // The input's name as messages show it: quoted, cut when long.
    static std::string shown(const std::string& input) {
        return "'" + cutInMiddle(input, kShownName) + "'";
    }

    static constexpr std::size_t kShownName = 256;

    Kind kind = Kind::unreadable;

  private:
    explicit VideoInputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
