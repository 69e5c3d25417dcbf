#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/scenario/SceneRenderer.h"

using namespace host;
using platform::CGRect;
using platform::DetectedFace;
using platform::LandmarkKind;

namespace {

SceneRenderer::Bgra pixel(const platform::CVPixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

DetectedFace face(CGRect box, double leftX, double leftY, double rightX, double rightY) {
    DetectedFace face;
    face.boundingBox = box;
    face.leftEyeOpenLikelihood = face.rightEyeOpenLikelihood = 1;
    face.landmarks = {{LandmarkKind::leftEye, {leftX, leftY}},
                      {LandmarkKind::rightEye, {rightX, rightY}}};
    return face;
}

}  // namespace

TEST(SceneRenderer, DrawsEachFaceWhereItsRecordPutsIt) {
    SceneRenderer renderer(320, 240);
    auto empty = renderer.render({});
    auto scene = renderer.render({face(CGRect(100, 50, 80, 120), 120, 90, 160, 90)});
    ASSERT_TRUE(empty && scene);
    EXPECT_EQ(scene->width(), 320);
    EXPECT_EQ(scene->height(), 240);
    EXPECT_EQ(scene->bytesPerRow(), 320u * 4);

    EXPECT_EQ(pixel(*scene, 140, 140), SceneRenderer::faceColour);  // inside the face
    EXPECT_EQ(pixel(*scene, 120, 90), SceneRenderer::eyeColour);
    EXPECT_EQ(pixel(*scene, 160, 90), SceneRenderer::eyeColour);
    EXPECT_EQ(pixel(*scene, 140, 52), SceneRenderer::faceColour);  // near the top edge
    EXPECT_EQ(pixel(*scene, 101, 51), pixel(*empty, 101, 51));     // the box's corner: outside
    EXPECT_EQ(pixel(*scene, 140, 175), pixel(*empty, 140, 175));   // below the box
    EXPECT_EQ(pixel(*scene, 10, 10), pixel(*empty, 10, 10));
    EXPECT_NE(pixel(*empty, 10, 10), pixel(*empty, 10, 230));  // the background is shaded
    EXPECT_NE(pixel(*empty, 10, 10), SceneRenderer::faceColour);

    auto again = renderer.render({face(CGRect(100, 50, 80, 120), 120, 90, 160, 90)});
    EXPECT_EQ(std::memcmp(scene->data(), again->data(), 320 * 240 * 4), 0);
}

TEST(SceneRenderer, ClipsFacesOutsideTheFrameAndIgnoresNonsense) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    SceneRenderer renderer(64, 48);
    auto empty = renderer.render({});
    DetectedFace faces[] = {
        face(CGRect(-50, -50, 400, 400), -10, -10, 5, 60),  // beyond the frame
        face(CGRect(nan, nan, nan, nan), nan, nan, nan, nan),
        face(CGRect(-huge, -huge, huge, huge), huge, -huge, -huge, huge),
        face(CGRect(60, 40, -30, -30), 0, 0, 0, 0),  // negative sizes
        DetectedFace{},
    };
    for (const auto& f : faces) {
        auto scene = renderer.render({f});
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->height(), 48);
    }
    auto covered = renderer.render({faces[0]});
    EXPECT_EQ(pixel(*covered, 32, 24), SceneRenderer::faceColour);
    EXPECT_EQ(pixel(*covered, 63, 47), SceneRenderer::faceColour);
    EXPECT_EQ(pixel(*covered, 0, 0), pixel(*empty, 0, 0));  // outside the ellipse
    EXPECT_EQ(pixel(*renderer.render({faces[3]}), 45, 25), SceneRenderer::faceColour);
    EXPECT_EQ(std::memcmp(renderer.render({faces[4]})->data(), empty->data(), 64 * 48 * 4), 0);
    EXPECT_FALSE(SceneRenderer(0, 10).render({}));
}
