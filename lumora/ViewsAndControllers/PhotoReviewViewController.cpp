/*
 * Builds the photo review screen from the framework bundle's layout and binds its two button
 * actions to member functions. The photo is put into the image view when the view loads. Each
 * button starts the screen's dismissal and then reports the choice to the delegate, if there is
 * one. A delegate that wants to dismiss its own screen from that call has to wait for this
 * dismissal to end.
 */
#include "lumora/ViewsAndControllers/PhotoReviewViewController.h"

#include "lumora/Utilities/FrameworkBundle.h"

namespace lumora {

using namespace platform;

PhotoReviewViewController::PhotoReviewViewController(
    std::shared_ptr<UIImage> photo, std::shared_ptr<PhotoReviewViewControllerDelegate> delegate)
    : UIViewController("PhotoReviewViewLayout", frameworkBundle()),
      photo(std::move(photo)),
      delegate(std::move(delegate)) {
    // The action names must match the ones the layout sends, so that the buttons reach these
    // members.
    bindAction("acceptButtonClicked:", &PhotoReviewViewController::acceptButtonClicked);
    bindAction("rejectButtonClicked:", &PhotoReviewViewController::rejectButtonClicked);
}

// The base controller decodes nothing of its own, so its plain initialiser stands in for the
// decoding one.
PhotoReviewViewController::PhotoReviewViewController(NSCoder&)
    : PhotoReviewViewController(nullptr, nullptr) {}

std::shared_ptr<UIButton> PhotoReviewViewController::buttonReject() const {
    return outlet<UIButton>("buttonReject");
}

std::shared_ptr<UIButton> PhotoReviewViewController::buttonAccept() const {
    return outlet<UIButton>("buttonAccept");
}

std::shared_ptr<UIImageView> PhotoReviewViewController::imageView() const {
    return outlet<UIImageView>("imageView");
}

void PhotoReviewViewController::viewDidLoad() {
    // Runs once the layout's outlets are connected; if the image view is not connected, the photo
    // is simply not shown.
    if (auto view = imageView()) view->image = photo;
}

void PhotoReviewViewController::acceptButtonClicked(UIView&) {
    // The completion is empty, so the delegate is told on the next line, while the dismissal is
    // still animating.
    dismiss(true, [] {});
    if (delegate) delegate->photoReviewAccepted();
}

void PhotoReviewViewController::rejectButtonClicked(UIView&) {
    dismiss(true, [] {});
    if (delegate) delegate->photoReviewRejected();
}

}  // namespace lumora
