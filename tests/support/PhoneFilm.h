#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"

namespace test_support {

// Films of a person turning the head as a phone held at arm's length shows them: each picture of
// the head (a render turned by a known angle) scaled so that the face fills a given share of the
// frame's width, centred on a blurred, enlarged copy of the same picture.
class PhoneFilm {
  public:
    // The phone's portrait frame.
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 1280;
    static constexpr double kFps = 30;

    // The picture of the head turned by `yaw` degrees (positive to the person's right), and the
    // width of its face (pixels) facing ahead.
    struct Head {
        std::function<std::shared_ptr<const platform::CGImage>(int yaw)> picture;
        double faceWidth = 0;
    };

    // The frame showing `picture`, a head turned by `yaw` degrees whose face is `faceWidth`
    // pixels wide facing ahead, with its face `faceShare` of the frame's width. The person keeps
    // the face in the middle of the screen as the head turns (a head turns about the neck, which
    // would carry a large face out of the picture).
    static std::shared_ptr<const platform::CGImage> frame(const platform::CGImage& picture, int yaw,
                                                          double faceWidth, double faceShare);

    // The true yaw of each frame (30 a second) of a film that looks ahead for `ahead` seconds,
    // turns to `target` degrees in 5° steps of two frames each, holds it for `hold` seconds,
    // turns back the same way and looks ahead for `after` seconds.
    static std::vector<int> heldTurn(int target, double ahead, double hold, double after);
};

}  // namespace test_support
