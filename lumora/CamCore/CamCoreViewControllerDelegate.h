#pragma once

#include <memory>

#include "lumora/CamCore/CameraSelection.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/URL.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {

class CamCoreViewController;

// What the camera controller reports to its owner. Every report has an empty default, so a
// delegate implements only those it wants. All arrive on the main thread except
// camCoreNotAuthorized, which comes on the controller's session queue.
class CamCoreViewControllerDelegate {
  public:
    virtual ~CamCoreViewControllerDelegate() = default;

    // The capture session started running.
    virtual void camCoreSessionDidStartRunning(CamCoreViewController& /*camCore*/) {}
    // The capture session stopped running.
    virtual void camCoreSessionDidStopRunning(CamCoreViewController& /*camCore*/) {}
    // A still photo was taken.
    virtual void camCoreDidTake(CamCoreViewController& /*camCore*/,
                                const std::shared_ptr<platform::UIImage>& /*photo*/) {}
    // Movie recording began, with the camera in use.
    virtual void camCoreDidBeginRecordingVideo(CamCoreViewController& /*camCore*/,
                                               CameraSelection /*camera*/) {}
    // Movie recording was asked to stop, with the camera in use.
    virtual void camCoreDidFinishRecordingVideo(CamCoreViewController& /*camCore*/,
                                                CameraSelection /*camera*/) {}
    // The movie file is complete.
    virtual void camCoreDidFinishProcessVideoAt(CamCoreViewController& /*camCore*/,
                                                const platform::URL& /*url*/) {}
    // The movie recording ended with an error.
    virtual void camCoreDidFailToRecordVideo(CamCoreViewController& /*camCore*/,
                                             const platform::NSError& /*error*/) {}
    // The camera was switched; the camera now in use.
    virtual void camCoreDidSwitchCameras(CamCoreViewController& /*camCore*/,
                                         CameraSelection /*camera*/) {}
    // Focus and exposure were set to a tapped point (in the preview view's coordinates).
    virtual void camCoreDidFocusAtPoint(CamCoreViewController& /*camCore*/,
                                        platform::CGPoint /*point*/) {}
    // The zoom factor changed.
    virtual void camCoreDidChangeZoomLevel(CamCoreViewController& /*camCore*/,
                                           platform::CGFloat /*zoom*/) {}
    // The session configuration had failed; the session is not started.
    virtual void camCoreDidFailToConfigure(CamCoreViewController& /*camCore*/) {}
    // Camera permission is missing and the controller shows no settings alert. Session queue.
    virtual void camCoreNotAuthorized(CamCoreViewController& /*camCore*/) {}
};

}  // namespace lumora
