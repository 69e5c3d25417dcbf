#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/UIKit/UIImage.h"

namespace platform {

// Environment service: the device's photo album, kept in memory. Saving writes no file.
// Thread-safe.
class PhotoAlbum {
  public:
    // Adds a copy of the image (sharing its bitmap) as the album's newest photo.
    void save(const UIImage& image);

    // The saved photos, oldest first.
    std::vector<std::shared_ptr<const UIImage>> photos() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const UIImage>> photos_;
};

// Saves the image to the current environment's photo album (no completion target, selector or
// context: nothing reports back).
void UIImageWriteToSavedPhotosAlbum(const UIImage& image);

}  // namespace platform
