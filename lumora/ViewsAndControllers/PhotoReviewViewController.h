#pragma once

#include <memory>

#include "lumora/ViewsAndControllers/PhotoReviewViewControllerDelegate.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UIViewController.h"

namespace lumora {

// A modal screen that shows a photo with an accept and a reject button and tells its delegate
// which one the user pressed. Its look is the layout "PhotoReviewViewLayout" of the framework
// bundle, which connects the outlets "buttonReject", "buttonAccept" and "imageView" and sends the
// actions "acceptButtonClicked:" and "rejectButtonClicked:". Main thread only; made with
// std::make_shared.
class PhotoReviewViewController : public platform::UIViewController {
  public:
    // `photo` is shown once the view loads (an absent one clears the image view); `delegate` is
    // held strongly for as long as the screen lives.
    PhotoReviewViewController(std::shared_ptr<platform::UIImage> photo,
                              std::shared_ptr<PhotoReviewViewControllerDelegate> delegate);
    // The layout-decoding initialiser: no photo and no delegate, so the buttons only dismiss it.
    explicit PhotoReviewViewController(platform::NSCoder& coder);

    // The layout's views; absent before the view loads or when the layout does not connect them.
    std::shared_ptr<platform::UIButton> buttonReject() const;
    std::shared_ptr<platform::UIButton> buttonAccept() const;
    std::shared_ptr<platform::UIImageView> imageView() const;

    void viewDidLoad() override;

    // Each starts the screen's own animated dismissal and, at once, tells the delegate (when
    // there is one) of the choice, before the dismissal has ended.
    virtual void acceptButtonClicked(platform::UIView& sender);
    virtual void rejectButtonClicked(platform::UIView& sender);

    const std::shared_ptr<platform::UIImage> photo;
    std::shared_ptr<PhotoReviewViewControllerDelegate> delegate;
};

}  // namespace lumora
