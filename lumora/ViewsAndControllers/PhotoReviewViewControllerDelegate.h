#pragma once

namespace lumora {

// Receives the user's choice on the photo review screen.
class PhotoReviewViewControllerDelegate {
  public:
    virtual ~PhotoReviewViewControllerDelegate() = default;

    virtual void photoReviewAccepted() = 0;
    virtual void photoReviewRejected() = 0;
};

}  // namespace lumora
