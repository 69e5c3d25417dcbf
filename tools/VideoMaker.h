#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreMedia/CMVideoDimensions.h"

namespace tools {

// Makes a video from still pictures, each shown for a time: a QuickTime movie of Motion-JPEG
// frames at a fixed rate, every picture scaled to fit the video's size whole, keeping its
// proportions, on black. Errors are std::runtime_error naming the file at fault.
class VideoMaker {
  public:
    // A picture file and how long it is shown, in seconds.
    struct Shot {
        std::string image;
        double seconds = 0;
    };
    // "PATH:SECONDS" (the last colon separates them); throws std::invalid_argument unless the
    // seconds are a positive number.
    static Shot parseShot(const std::string& text);

    // Writes the video to `path` (replacing a file there): frame k at k / fps shows the shot whose
    // time holds that moment, until the shots' total time ends. `fill` (0 < fill ≤ 1): the part of
    // the frame's width or height a picture fills at most, leaving black around it.
    static void make(const std::string& path, const std::vector<Shot>& shots, double fps,
                     platform::CMVideoDimensions size, double fill = 1);

    // `image` scaled to fit `fill` of `width` × `height` whole, centred on black.
    static std::shared_ptr<const platform::CGImage> fitted(const platform::CGImage& image,
                                                           int width, int height, double fill = 1);
};

}  // namespace tools
