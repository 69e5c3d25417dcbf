/*
 * Keeps saved photos in memory under one mutex; the free function saves into the album of the
 * current environment.
 */
#include "platform/UIKit/PhotoAlbum.h"

#include "platform/Foundation/Environment.h"

namespace platform {

void PhotoAlbum::save(const UIImage& image) {
    // The copy is made before locking, so the lock covers only the append.
    auto photo = std::make_shared<const UIImage>(image);
    std::lock_guard lock(mutex_);
    photos_.push_back(std::move(photo));
}

std::vector<std::shared_ptr<const UIImage>> PhotoAlbum::photos() const {
    std::lock_guard lock(mutex_);
    return photos_;
}

void UIImageWriteToSavedPhotosAlbum(const UIImage& image) {
    Environment::current().service<PhotoAlbum>().save(image);
}

}  // namespace platform
