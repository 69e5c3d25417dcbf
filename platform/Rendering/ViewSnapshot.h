#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/AVCaptureVideoOrientation.h"
#include "platform/AVFoundation/AVLayerVideoGravity.h"
#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreGraphics/CGPath.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/UIKit/NSTextAlignment.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIViewContentMode.h"

namespace platform {

// One view as it shows at a moment: its geometry and look (presentation values), what it shows
// inside, and its visible subviews, back to front. A plain value that shares pixels (images,
// camera frames) and copies everything else, so that it can be drawn on any thread.
struct ViewSnapshot {
    struct Text {
        std::string text;
        UIFont font;
        CGColor color;
        NSTextAlignment alignment = NSTextAlignment::natural;
        int numberOfLines = 1;  // 0: as many as the text needs
    };
    struct Image {
        std::shared_ptr<const CGImage> bitmap;  // upright
        CGSize size;                            // in points
        UIViewContentMode contentMode = UIViewContentMode::scaleToFill;
    };
    struct Progress {
        double value = 0;  // 0 … 1
        CGColor tint;
        CGColor track;
    };
    struct Shape {
        CGPath path;
        CGPathFillRule fillRule = CGPathFillRule::winding;
        std::optional<CGColor> fillColor;
        std::optional<CGColor> strokeColor;
        double lineWidth = 1;
    };
    struct Mask {
        CGPath path;
        CGPathFillRule fillRule = CGPathFillRule::winding;
    };
    struct Camera {
        std::shared_ptr<const CVPixelBuffer> frame;  // as the sensor delivers it
        AVLayerVideoGravity gravity = AVLayerVideoGravity::resizeAspect;
        AVCaptureVideoOrientation orientation = AVCaptureVideoOrientation::portrait;
        bool mirrored = false;
    };

    // In the superview's coordinates, the superview's bounds origin already taken off.
    CGRect frame;
    double alpha = 1;
    std::optional<CGColor> backgroundColor;
    std::optional<CGColor> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    bool clipsToBounds = false;
    // Only where the mask's path is filled does the view (with its subviews) show.
    std::optional<Mask> mask;

    // What the view shows above its background, in this order, beneath its subviews.
    std::optional<Camera> camera;
    std::optional<Image> image;
    std::vector<Shape> shapes;
    std::optional<Progress> progress;
    std::optional<Text> text;

    std::vector<ViewSnapshot> subviews;
};

}  // namespace platform
