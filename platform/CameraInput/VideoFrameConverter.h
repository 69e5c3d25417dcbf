#pragma once

#include <memory>

#include "platform/CoreGraphics/BitmapTurn.h"
#include "platform/CoreMedia/CMVideoDimensions.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/UIKit/UIImage.h"

struct AVFrame;
struct SwsContext;

namespace platform {

// Turns decoded video pictures into a camera's BGRA frames: the picture is scaled to cover the
// frame (keeping its proportions), cut to it around its centre and laid on the sensor's grid by a
// fixed turn. libswscale converts and scales, libyuv turns. Not thread-safe.
class VideoFrameConverter {
  public:
    // `turn` takes a decoded picture to the camera sensor's orientation.
    explicit VideoFrameConverter(BitmapTurn turn) : turn_(turn) {}

    // The orientation at which the frames of a phone's front camera, held upright, stand upright.
    static constexpr UIImage::Orientation kFrontCameraInPortrait =
        UIImage::Orientation::leftMirrored;
    // The turn that lays a decoded picture, upright after `display`, on that camera's sensor. The
    // sensor sees the scene as any camera does; its frames stand upright as a mirror image (what
    // the phone's preview shows), so the picture is mirrored before it is laid on the sensor.
    static BitmapTurn frontCameraTurn(BitmapTurn display) {
        return display.then(UIImage::uprightTurn(UIImage::Orientation::upMirrored))
            .then(UIImage::uprightTurn(kFrontCameraInPortrait).inverse());
    }
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // The sensor frame size that shows a whole decoded picture of `width` × `height`.
    CMVideoDimensions sensorDimensions(int width, int height) const;

    // The frame of `dimensions` showing `picture`, which its source numbers `number`; the last
    // frame again when number and size are the last ones. Null when a size is not positive or the
    // picture's pixel format cannot be converted.
    std::shared_ptr<const CVPixelBuffer> convert(const AVFrame& picture, long number,
                                                 CMVideoDimensions dimensions);

  private:
    std::shared_ptr<const CVPixelBuffer> convert_(const AVFrame& picture,
                                                  CMVideoDimensions dimensions);

    const BitmapTurn turn_;
    SwsContext* scaler_ = nullptr;
    // The colour conversion the scaler is set up for.
    int colours_ = -1;
    bool fullRange_ = false;
    // The last frame made: its picture's number and its size.
    long number_ = -1;
    CMVideoDimensions dimensions_{};
    std::shared_ptr<const CVPixelBuffer> frame_;
};

}  // namespace platform
