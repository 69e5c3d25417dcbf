/*
 * Provides a view whose backing layer is made by makeLayer as a video preview layer, so
 * videoPreviewLayer, session and setVideoGravity all reach that one layer.
 */
#include "lumora/CamCore/PreviewView.h"

#include "platform/UIKit/UIViewRegistry.h"

namespace lumora {

namespace {
// Registers the class under "PreviewView" during static initialization, so that layouts can create
// it by that name.
const platform::UIViewRegistry::Registrar<PreviewView> registrar("PreviewView");
}

PreviewView::PreviewView(platform::CGRect frame, CamCoreVideoGravity videoGravity)
    : UIView(frame), gravity_(videoGravity) {
    backgroundColor = platform::UIColor::blackColor();
}

PreviewView::PreviewView(platform::NSCoder& coder) : UIView(coder) {}

void PreviewView::setVideoGravity(CamCoreVideoGravity gravity) {
    videoPreviewLayer()->videoGravity = avLayerVideoGravity(gravity);
}

std::shared_ptr<platform::AVCaptureVideoPreviewLayer> PreviewView::videoPreviewLayer() {
    // makeLayer() guarantees the layer's class.
    return std::static_pointer_cast<platform::AVCaptureVideoPreviewLayer>(layer());
}

std::shared_ptr<platform::AVCaptureSession> PreviewView::session() {
    return videoPreviewLayer()->session;
}

void PreviewView::setSession(std::shared_ptr<platform::AVCaptureSession> session) {
    videoPreviewLayer()->session = std::move(session);
}

std::shared_ptr<platform::CALayer> PreviewView::makeLayer() {
    return std::make_shared<platform::AVCaptureVideoPreviewLayer>();
}

}  // namespace lumora
