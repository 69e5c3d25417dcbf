/*
 * Tests the video preview layer. Its connection exists only while its session holds a camera, and
 * it takes portrait orientation and automatic mirroring for a front camera.
 * rectForMetadataOutputRect turns a rectangle in frame units, 0 to 1, into layer points through
 * orientation, mirroring and the layer's video gravity.
 */
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "platform/AVFoundation/AVCaptureVideoPreviewLayer.h"

using namespace platform;
using lumora::testing::CaptureFixture;

class PreviewLayer : public CaptureFixture {
  protected:
    void SetUp() override {
        layer.frame = {0, 0, 360, 640};  // a portrait view
        layer.session = session;
    }
    AVCaptureVideoPreviewLayer layer;
};

TEST_F(PreviewLayer, HasAConnectionWhileItsSessionHasACamera) {
    EXPECT_EQ(layer.videoGravity, AVLayerVideoGravity::resizeAspect);
    EXPECT_EQ(layer.connection(), nullptr);
    addCamera(AVCaptureDevice::Position::front);
    auto connection = layer.connection();
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->isVideoOrientationSupported());
    EXPECT_EQ(connection->videoOrientation, AVCaptureVideoOrientation::portrait);
    // Mirroring is automatic until automaticallyAdjustsVideoMirroring is turned off, after which
    // the connection reports it unmirrored.
    EXPECT_TRUE(connection->isVideoMirrored()) << "a front camera is mirrored automatically";
    connection->automaticallyAdjustsVideoMirroring = false;
    EXPECT_FALSE(connection->isVideoMirrored());
    layer.session = nullptr;
    EXPECT_EQ(layer.connection(), nullptr);
}

TEST_F(PreviewLayer, MapsMetadataRectanglesThroughOrientationMirroringAndGravity) {
    // Back camera 1920 × 1080 shown upright: a 1080 × 1920 picture in a 360 × 640 layer.
    addCamera(AVCaptureDevice::Position::back);
    struct Case {
        const char* what;
        AVLayerVideoGravity gravity;
        AVCaptureVideoOrientation orientation;
        CGRect metadata;
        CGRect expected;
    };
    using O = AVCaptureVideoOrientation;
    using G = AVLayerVideoGravity;
    // Letterboxed, the fit scale 360 / 1920 = 0.1875 gives height 1080 × 0.1875 = 202.5 and y (640
    // − 202.5) / 2 = 218.75. Filled, the scale 640 / 1080 gives width ≈ 1137.78 and x (360 −
    // 1137.78) / 2 ≈ −388.89. Stretched, landscapeLeft puts the frame's top-left quarter at the
    // layer's bottom-right.
    const Case cases[] = {
        {"whole picture, same shape", G::resizeAspect, O::portrait, {0, 0, 1, 1}, {0, 0, 360, 640}},
        // Frame x runs down the portrait picture, frame y from its right edge to its left.
        {"top-left quarter of the frame",
         G::resizeAspect,
         O::portrait,
         {0, 0, 0.5, 0.5},
         {180, 0, 180, 320}},
        // Landscape 16:9 picture in a 9:16 layer: letterboxed, or cropped when filling.
        {"letterboxed", G::resizeAspect, O::landscapeRight, {0, 0, 1, 1}, {0, 218.75, 360, 202.5}},
        {"filled",
         G::resizeAspectFill,
         O::landscapeRight,
         {0, 0, 1, 1},
         {-388.8888888888889, 0, 1137.7777777777778, 640}},
        {"stretched", G::resize, O::landscapeLeft, {0, 0, 0.5, 0.5}, {180, 320, 180, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        layer.videoGravity = c.gravity;
        // The connection is fetched for each case, and the orientation set on it is what the
        // mapping reads.
        layer.connection()->videoOrientation = c.orientation;
        CGRect rect = layer.rectForMetadataOutputRect(c.metadata);
        EXPECT_NEAR(rect.origin.x, c.expected.origin.x, 1e-6);
        EXPECT_NEAR(rect.origin.y, c.expected.origin.y, 1e-6);
        EXPECT_NEAR(rect.width(), c.expected.width(), 1e-6);
        EXPECT_NEAR(rect.height(), c.expected.height(), 1e-6);
    }
}

TEST_F(PreviewLayer, AMirroredFrontCameraMapsToTheOtherSide) {
    addCamera(AVCaptureDevice::Position::front);  // 1280 × 720, mirrored
    // The upright 720 × 1280 picture fills the layer at half scale, so the quarter is 180 wide.
    // Unmirrored it would land at x 180 as with the back camera; mirroring moves it to x 0.
    CGRect rect = layer.rectForMetadataOutputRect({0, 0, 0.5, 0.5});
    EXPECT_NEAR(rect.origin.x, 0, 1e-6);
    EXPECT_NEAR(rect.origin.y, 0, 1e-6);
    EXPECT_NEAR(rect.width(), 180, 1e-6);
}
