#pragma once

namespace lumora {

// Hears which choice the user made on the photo review screen.
class PhotoReviewViewControllerDelegate {
  public:
    virtual ~PhotoReviewViewControllerDelegate() = default;

    // The user accepted the photo.
    virtual void photoReviewAccepted() = 0;
    // The user rejected the photo.
    virtual void photoReviewRejected() = 0;
};

}  // namespace lumora
