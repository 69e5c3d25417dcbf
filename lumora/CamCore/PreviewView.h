#pragma once

#include <memory>

#include "lumora/CamCore/CamCoreVideoGravity.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIView.h"

namespace lumora {

// The view that shows a capture session's live picture: its backing layer is a video preview
// layer, so attaching a session is all it takes. Layouts name it "PreviewView". Main thread only.
class PreviewView : public platform::UIView {
  public:
    // Black background; the layer keeps its default gravity until setVideoGravity is called.
    PreviewView(platform::CGRect frame, CamCoreVideoGravity videoGravity);
    // From a layout: the layout's background colour, gravity resizeAspect.
    explicit PreviewView(platform::NSCoder& coder);

    // Sets the preview layer's gravity; the gravity the view was made with stays as it was.
    virtual void setVideoGravity(CamCoreVideoGravity gravity);

    virtual std::shared_ptr<platform::AVCaptureVideoPreviewLayer> videoPreviewLayer();

    // The preview layer's session; null detaches the layer.
    std::shared_ptr<platform::AVCaptureSession> session();
    void setSession(std::shared_ptr<platform::AVCaptureSession> session);

    // The gravity the view was made with (nothing else reads it).
    CamCoreVideoGravity gravity() const { return gravity_; }

  protected:
    std::shared_ptr<platform::CALayer> makeLayer() override;

  private:
    CamCoreVideoGravity gravity_ = CamCoreVideoGravity::resizeAspect;
};

}  // namespace lumora
