/*
 * Checks that the simulated photo album keeps its own copy of each saved image while sharing the
 * bitmap, keeps saves in order even when one comes from another queue, and is empty again in a
 * fresh environment.
 */
#include <gtest/gtest.h>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/PhotoAlbum.h"

using namespace platform;

TEST(PhotoAlbum, KeepsCopiesOfSavedPhotosInOrderPerEnvironment) {
    auto bitmap = CGImage::make(2, 1, std::vector<std::uint8_t>(8, 0xff));
    {
        SimulatedEnvironment env;
        auto first = UIImage::make(bitmap, 1, UIImage::Orientation::leftMirrored);
        UIImageWriteToSavedPhotosAlbum(*first);
        first->imageOrientation = UIImage::Orientation::up;  // the album kept its own copy
        auto other = DispatchQueue::make("still capture");
        other->async([&] { UIImageWriteToSavedPhotosAlbum(*UIImage::make(bitmap, 2)); });
        // Draining the simulation runs the other queue's save, so it lands second.
        env.sim().runUntilIdle();

        auto photos = env.service<PhotoAlbum>().photos();
        ASSERT_EQ(photos.size(), 2u);
        EXPECT_EQ(photos[0]->imageOrientation, UIImage::Orientation::leftMirrored);
        EXPECT_EQ(photos[0]->cgImage, bitmap) << "the bitmap is shared, not copied";
        EXPECT_EQ(photos[1]->scale, 2);
    }
    SimulatedEnvironment fresh;
    EXPECT_TRUE(fresh.service<PhotoAlbum>().photos().empty());
}
