#include "platform/CameraInput/VideoFrameConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/CameraInput/VideoInput.h"
#include "platform/CoreGraphics/BitmapTransforms.h"

namespace platform {

namespace {

// The full-range ("JPEG") pixel formats are the plain ones with a full range; libswscale wants
// the plain format and the range said.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            fullRange = true;
            return AV_PIX_FMT_YUV411P;
        default:
            return format;
    }
}

// libswscale's fast paths want rows on 16-byte boundaries, and some write whole blocks of 16
// pixels: rows are padded to that, and the buffer has a spare row.
int alignedStride(int width) {
    return (width * 4 + 63) & ~63;
}

}  // namespace

VideoFrameConverter::~VideoFrameConverter() {
    sws_freeContext(scaler_);
}

CMVideoDimensions VideoFrameConverter::sensorDimensions(int width, int height) const {
    return turn_.swapsAxes() ? CMVideoDimensions{height, width} : CMVideoDimensions{width, height};
}

std::shared_ptr<const CVPixelBuffer> VideoFrameConverter::convert(const AVFrame& picture,
                                                                  long number,
                                                                  CMVideoDimensions dimensions) {
    if (number != number_ || dimensions != dimensions_) {
        frame_ = convert_(picture, dimensions);
        number_ = number;
        dimensions_ = dimensions;
    }
    return frame_;
}

namespace {

// The centre of `picture` in the proportions of `cut`: cut first, so that the scaler never makes
// more pixels than the frame has, whatever the picture's proportions. The whole picture (drawn
// out of proportion) when its pixel format cannot be cut.
AVFramePtr coveringPart(const AVFrame& picture, CMVideoDimensions cut) {
    AVFramePtr part(av_frame_clone(&picture));
    if (!part) return nullptr;
    double scale = std::max(double(cut.width) / picture.width, double(cut.height) / picture.height);
    auto side = [scale](int whole, int covered) {
        return std::clamp(int(std::lround(covered / scale)), 1, whole);
    };
    int width = side(picture.width, cut.width), height = side(picture.height, cut.height);
    part->crop_left = std::size_t(picture.width - width) / 2;
    part->crop_right = std::size_t(picture.width - width) - part->crop_left;
    part->crop_top = std::size_t(picture.height - height) / 2;
    part->crop_bottom = std::size_t(picture.height - height) - part->crop_top;
    if (av_frame_apply_cropping(part.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
        part.reset(av_frame_clone(&picture));
    }
    return part;
}

}  // namespace

std::shared_ptr<const CVPixelBuffer> VideoFrameConverter::convert_(const AVFrame& whole,
                                                                   CMVideoDimensions dimensions) {
    if (dimensions.width <= 0 || dimensions.height <= 0 || whole.width <= 0 || whole.height <= 0) {
        return nullptr;
    }
    // The frame's size on the decoded picture's grid, and the part of the picture that covers it.
    CMVideoDimensions cut = sensorDimensions(dimensions.width, dimensions.height);
    AVFramePtr part = coveringPart(whole, cut);
    if (!part) return nullptr;
    const AVFrame& picture = *part;

    bool fullRange = picture.color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat format = plainFormat(AVPixelFormat(picture.format), fullRange);
    SwsContext* previous = scaler_;
    scaler_ =
        sws_getCachedContext(scaler_, picture.width, picture.height, format, cut.width, cut.height,
                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return nullptr;
    int colours = picture.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : picture.colorspace;
    if (scaler_ != previous || colours != colours_ || fullRange != fullRange_) {
        sws_setColorspaceDetails(scaler_, sws_getCoefficients(colours), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        colours_ = colours;
        fullRange_ = fullRange;
    }
    int stride = alignedStride(cut.width);
    std::vector<std::uint8_t> scaled(std::size_t(stride) * (cut.height + 1));
    std::uint8_t* destination[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {stride, 0, 0, 0};
    sws_scale(scaler_, picture.data, picture.linesize, 0, picture.height, destination,
              destinationStride);

    if (turn_ == BitmapTurn{}) {
        return CVPixelBuffer::make(cut.width, cut.height, stride, std::move(scaled));
    }
    std::vector<std::uint8_t> frame(std::size_t(dimensions.width) * dimensions.height * 4);
    turnPixels(scaled.data(), stride, cut.width, cut.height, turn_, frame.data(),
               dimensions.width * 4);
    return CVPixelBuffer::make(dimensions.width, dimensions.height,
                               std::size_t(dimensions.width) * 4, std::move(frame));
}

}  // namespace platform
