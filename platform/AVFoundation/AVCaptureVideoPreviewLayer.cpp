/*
 * Maps rectangles of the camera's delivered frames onto the preview layer. connection() ties the
 * layer's one connection object to whatever session the layer currently holds,
 * rectForMetadataOutputRect reads orientation, mirroring and frame size from it, fitPicture places
 * the picture in the bounds, and orient turns each frame point into a point of that picture.
 */
#include "platform/AVFoundation/AVCaptureVideoPreviewLayer.h"

#include <algorithm>
#include <utility>

#include "platform/AVFoundation/AVCaptureDevice.h"

namespace platform {

namespace {

// Where a normalized point of the delivered frame appears in the displayed picture (normalized).
CGPoint orient(CGPoint p, AVCaptureVideoOrientation orientation, bool mirrored) {
    CGPoint shown = p;  // landscapeRight: the sensor's own orientation
    // Each case turns the frame a quarter or half turn: for portrait, the frame's top left (0, 0)
    // shows at (1, 0), the top right of the upright picture.
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait:
            shown = {1 - p.y, p.x};
            break;
        case AVCaptureVideoOrientation::portraitUpsideDown:
            shown = {p.y, 1 - p.x};
            break;
        case AVCaptureVideoOrientation::landscapeLeft:
            shown = {1 - p.x, 1 - p.y};
            break;
        case AVCaptureVideoOrientation::landscapeRight:
            break;
    }
    // Mirroring flips left and right after the rotation, so it acts on the displayed picture.
    if (mirrored) shown.x = 1 - shown.x;
    return shown;
}

}  // namespace

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer()
    : connection_(std::make_shared<AVCaptureConnection>(std::weak_ptr<AVCaptureSession>(),
                                                        /*mirrorsFrontCamera=*/true,
                                                        AVCaptureVideoOrientation::portrait)) {}

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer(std::shared_ptr<AVCaptureSession> session)
    : AVCaptureVideoPreviewLayer() {
    this->session = std::move(session);
}

std::shared_ptr<AVCaptureConnection> AVCaptureVideoPreviewLayer::connection() const {
    // Called on every query, so the connection follows a session assigned to the layer after it
    // was made; no session or no camera gives null.
    connection_->setSession_(session);
    if (!session || !session->videoDevice()) return nullptr;
    return connection_;
}

CGRect AVCaptureVideoPreviewLayer::rectForMetadataOutputRect(const CGRect& metadataRect) const {
    const CGRect area = bounds();
    auto link = connection();
    auto dimensions = session ? session->videoDimensions() : std::nullopt;
    auto orientation =
        link ? link->videoOrientation.load() : AVCaptureVideoOrientation::landscapeRight;
    bool mirrored = link && link->isVideoMirrored();
    CGSize picture = area.size;
    // With no frame size the picture takes the bounds' size, so fitPicture returns the bounds.
    // Example: bounds 100×200 and frames 400×300 in portrait give a 300×400 picture, scaled by 1/3
    // under resizeAspect to 100×133.3 at y 33.3.
    if (dimensions) {
        picture = {double(dimensions->width), double(dimensions->height)};
        if (isPortrait(orientation)) std::swap(picture.width, picture.height);
    }
    CGRect shown = fitPicture(area, picture, videoGravity);
    auto toLayer = [&](CGPoint p) {
        CGPoint q = orient(p, orientation, mirrored);
        return CGPoint{shown.origin.x + q.x * shown.width(), shown.origin.y + q.y * shown.height()};
    };
    CGPoint a = toLayer(metadataRect.origin);
    CGPoint b = toLayer({metadataRect.origin.x + metadataRect.width(),
                         metadataRect.origin.y + metadataRect.height()});
    // After a rotation or mirroring the far corner can land left of or above the first, as in
    // portrait where x falls from 1 to 1 − height, so standardizing makes the size positive.
    return CGRect(a, CGSize{b.x - a.x, b.y - a.y}).standardized();
}

}  // namespace platform
