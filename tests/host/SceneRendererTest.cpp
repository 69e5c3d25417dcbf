#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "host/scenario/SceneRenderer.h"
#include "host/scenario/Timeline.h"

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
    // Upright, the frame's y runs across the picture: the eyes lie one above the other in the
    // frame, the mouth at a larger x.
    SceneRenderer renderer(320, 240);
    auto empty = renderer.render({});
    auto scene = renderer.render({face(CGRect(100, 60, 120, 120), 150, 100, 150, 140)});
    ASSERT_TRUE(empty && scene);
    EXPECT_EQ(scene->width(), 320);
    EXPECT_EQ(scene->height(), 240);
    EXPECT_EQ(scene->bytesPerRow(), 320u * 4);

    EXPECT_EQ(pixel(*scene, 150, 100), SceneRenderer::eyeColour);
    EXPECT_EQ(pixel(*scene, 150, 140), SceneRenderer::eyeColour);
    EXPECT_EQ(pixel(*scene, 170, 150), SceneRenderer::faceColour);  // a cheek
    EXPECT_NE(pixel(*scene, 192, 120), SceneRenderer::faceColour);  // the mouth
    EXPECT_EQ(pixel(*scene, 101, 61), pixel(*empty, 101, 61));      // the box's corner: outside
    EXPECT_EQ(pixel(*scene, 225, 120), pixel(*empty, 225, 120));    // below the chin
    EXPECT_EQ(pixel(*scene, 10, 10), pixel(*empty, 10, 10));
    EXPECT_NE(pixel(*empty, 10, 10), pixel(*empty, 10, 230));  // the background is shaded
    EXPECT_NE(pixel(*empty, 10, 10), SceneRenderer::faceColour);

    // The same faces give the same picture, repeated at once, after other faces, or drawn afresh.
    auto upright = face(CGRect(100, 60, 120, 120), 150, 100, 150, 140);
    auto repeated = renderer.render({upright});
    auto other = renderer.render({face(CGRect(20, 20, 60, 60), 40, 40, 40, 60)});
    auto again = renderer.render({upright});
    auto fresh = SceneRenderer(320, 240).render({upright});
    for (const auto& picture : {repeated, again, fresh}) {
        EXPECT_EQ(std::memcmp(scene->data(), picture->data(), 320 * 240 * 4), 0);
    }
    EXPECT_NE(std::memcmp(scene->data(), other->data(), 320 * 240 * 4), 0);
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
    faces[1].yaw = faces[1].roll = faces[1].smileLikelihood = nan;
    faces[2].yaw = faces[2].roll = -huge;
    for (const auto& f : faces) {
        auto scene = renderer.render({f});
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->height(), 48);
    }
    auto covered = renderer.render({faces[0]});
    EXPECT_EQ(pixel(*covered, 32, 24), SceneRenderer::faceColour);
    EXPECT_EQ(pixel(*covered, 63, 47), SceneRenderer::faceColour);
    EXPECT_EQ(pixel(*covered, 0, 0), pixel(*empty, 0, 0));  // outside the head
    EXPECT_EQ(pixel(*renderer.render({faces[3]}), 45, 25), SceneRenderer::faceColour);
    for (int i : {1, 2, 4}) {
        EXPECT_EQ(std::memcmp(renderer.render({faces[i]})->data(), empty->data(), 64 * 48 * 4), 0)
            << i;
    }
    EXPECT_FALSE(SceneRenderer(0, 10).render({}));
}

// The camera's sessions draw from their own threads with one renderer a frame size: each picture
// shows its own faces whichever thread drew the last.
TEST(SceneRenderer, ThreadsSharingARendererEachGetTheirFacesPicture) {
    const SceneRenderer renderer(160, 120);
    const std::vector<DetectedFace> scenes[] = {
        {face(CGRect(20, 20, 60, 60), 40, 40, 40, 60)},
        {face(CGRect(60, 40, 60, 60), 80, 60, 80, 80)},
    };
    const auto first = SceneRenderer(160, 120).render(scenes[0]);
    const auto second = SceneRenderer(160, 120).render(scenes[1]);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                int which = (i + t) % 2;
                auto picture = renderer.render(scenes[which]);
                const auto& expected = which ? second : first;
                wrong += std::memcmp(picture->data(), expected->data(), 160 * 120 * 4) != 0;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

namespace {

// Where a drawn face changed, in the upright picture a person sees (its x is the frame's y),
// measured in eye distances from the point between the eyes.
class FaceChange {
  public:
    static constexpr int kWidth = 1280, kHeight = 720;  // the first example's camera
    static constexpr double kMidX = 360, kMidY = 640, kEyes = 130;

    // The first example's person looking ahead: upright, the left eye on the viewer's left.
    static ScenarioFace ahead() {
        ScenarioFace face;
        face.trackId = 1;
        face.leftEye = platform::LandmarkPoint{kMidY, kMidX - kEyes / 2};
        face.rightEye = platform::LandmarkPoint{kMidY, kMidX + kEyes / 2};
        return face;
    }

    FaceChange(const ScenarioFace& before, const ScenarioFace& after)
        : box_(Timeline::record(before).boundingBox),
          before_(renderer().render({Timeline::record(before)})),
          after_(renderer().render({Timeline::record(after)})) {}

    // Pixels that changed visibly (by more than 48 in a channel) within the area, given upright
    // in eye distances, and those that changed at all outside the face's box.
    int visiblyChanged(double left, double top, double right, double bottom) const {
        int count = 0;
        forEach(left, top, right, bottom, [&](int x, int y) { count += differs(x, y, 48); });
        return count;
    }
    int changedOutsideTheBox() const {
        int count = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bool inside = x + 0.5 >= box_.minX() && x + 0.5 <= box_.maxX() &&
                              y + 0.5 >= box_.minY() && y + 0.5 <= box_.maxY();
                count += !inside && differs(x, y, 0);
            }
        }
        return count;
    }
    // How far across the mean of the nose's and mouth's pixels moved (eye distances).
    double lowerFeaturesMoved() const { return featuresAcross(*after_) - featuresAcross(*before_); }

    static const SceneRenderer& renderer() {
        static const SceneRenderer scene(kWidth, kHeight);
        return scene;
    }

  private:
    bool differs(int x, int y, int by) const {
        auto a = pixel(*before_, x, y), b = pixel(*after_, x, y);
        return std::abs(a.b - b.b) > by || std::abs(a.g - b.g) > by || std::abs(a.r - b.r) > by;
    }
    void forEach(double left, double top, double right, double bottom,
                 const std::function<void(int, int)>& visit) const {
        for (int across = int(kMidX + left * kEyes); across < int(kMidX + right * kEyes);
             ++across) {
            for (int down = int(kMidY + top * kEyes); down < int(kMidY + bottom * kEyes); ++down) {
                visit(down, across);
            }
        }
    }
    // Within the cheeks, from below the eyes to the chin: pixels neither skin nor background.
    double featuresAcross(const platform::CVPixelBuffer& picture) const {
        static const auto empty = renderer().render({});
        double sum = 0;
        int count = 0;
        forEach(-0.5, 0.4, 0.5, 1.3, [&](int x, int y) {
            auto colour = pixel(picture, x, y);
            if (colour == SceneRenderer::faceColour || colour == pixel(*empty, x, y)) return;
            sum += (y - kMidX) / kEyes;
            ++count;
        });
        return count ? sum / count : 0;
    }

    CGRect box_;
    std::shared_ptr<const platform::CVPixelBuffer> before_, after_;
};

struct ChangeCase {
    const char* name;
    std::function<void(ScenarioFace&)> change;
    bool leftEye, rightEye, mouth;
    // Which way the nose and mouth move across the upright picture: -1 to the viewer's left.
    int sideways;
};

const ChangeCase kChanges[] = {
    {"smiling", [](ScenarioFace& f) { f.smile = 0.95; }, false, false, true, 0},
    // The camera's picture is a mirror: a turn to the person's left goes to the viewer's left.
    {"turned to the person's left", [](ScenarioFace& f) { f.yaw = -40; }, true, true, true, -1},
    {"turned to the person's right", [](ScenarioFace& f) { f.yaw = 40; }, true, true, true, 1},
    {"tilted clockwise", [](ScenarioFace& f) { f.roll = 20; }, true, true, true, -1},
    {"left eye closed", [](ScenarioFace& f) { f.leftEyeOpen = 0; }, true, false, false, 0},
    {"right eye half closed", [](ScenarioFace& f) { f.rightEyeOpen = 0.5; }, false, true, false, 0},
};

}  // namespace

TEST(SceneRenderer, AFaceShowsEachOfItsValuesInsideItsBoxOnly) {
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.name);
        ScenarioFace changed = FaceChange::ahead();
        c.change(changed);
        FaceChange change(FaceChange::ahead(), changed);
        EXPECT_EQ(change.changedOutsideTheBox(), 0);
        // Areas around each eye (below the brow) and the mouth: where a value shows, a spot of
        // 20 × 20 pixels or more changes plainly; elsewhere nothing does.
        auto check = [&](const char* area, bool shows, double left, double top, double right,
                         double bottom) {
            int changed = change.visiblyChanged(left, top, right, bottom);
            if (shows) {
                EXPECT_GT(changed, 400) << area;
            } else {
                EXPECT_EQ(changed, 0) << area;
            }
        };
        check("the left eye", c.leftEye, -0.8, -0.25, -0.2, 0.25);
        check("the right eye", c.rightEye, 0.2, -0.25, 0.8, 0.25);
        check("the mouth", c.mouth, -0.7, 0.85, 0.7, 1.45);
        double moved = change.lowerFeaturesMoved();
        if (c.sideways == 0) {
            EXPECT_NEAR(moved, 0, 0.02);
        } else {
            EXPECT_GT(moved * c.sideways, 0.1) << moved;
        }
    }
}
