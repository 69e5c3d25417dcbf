#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "DetectorFixture.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/RealRuntime.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;
using namespace detector_test;
using O = UIImage::Orientation;

namespace {

std::string junkModel() {
    const auto path = std::filesystem::temp_directory_path() / "lumora-junk-landmark-model.dat";
    std::ofstream(path) << "not a shape predictor";
    return path.string();
}

// The orientation that turns an upright picture into the bitmap that `orientation` turns upright.
O inverse(O orientation) {
    if (orientation == O::left) return O::right;
    if (orientation == O::right) return O::left;
    return orientation;  // the others undo themselves
}

std::shared_ptr<const CGImage> turned(const std::shared_ptr<const CGImage>& image, O orientation) {
    return UIImage(image, 1, orientation).uprightBitmap();
}

// Where the point `upright` of an upright picture lands in the bitmap that `orientation` turns
// upright, found by marking its pixel and turning the mark as UIImage does.
CGPoint bitmapSpot(CGSize uprightSize, CGPoint upright, O orientation) {
    const int width = int(uprightSize.width), height = int(uprightSize.height);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    pixels[(std::size_t(upright.y) * width + std::size_t(upright.x)) * 4] = 255;
    const auto mark = turned(CGImage::make(width, height, std::move(pixels)), inverse(orientation));
    for (int y = 0; y < mark->height(); ++y) {
        for (int x = 0; x < mark->width(); ++x) {
            if (mark->row(y)[x * 4]) return {x + 0.5, y + 0.5};
        }
    }
    return {-1, -1};
}

CGPoint eye(const DetectedFace& face, LandmarkKind kind) {
    const auto found = face.landmark(kind);
    EXPECT_TRUE(found);
    return found ? CGPoint{found->location.x, found->location.y} : CGPoint{};
}

}  // namespace

TEST(LandmarkFaceDetectorModel, AMissingOrUnreadableModelIsAnErrorNamingIt) {
    SimulatedEnvironment env;
    for (const std::string& path : {std::string("/nonexistent/landmarks.dat"), junkModel()}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(LandmarkFaceDetector::make(FaceDetectorOptions{}, error, path), nullptr);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        const auto installed = LandmarkFaceDetector::install(path);
        ASSERT_TRUE(installed);
        EXPECT_NE(installed->find(path), std::string::npos) << *installed;
        // The environment's backend is left as it was.
        EXPECT_TRUE(std::dynamic_pointer_cast<RecordedFacesDetector>(FaceDetector::make({})));
    }
    EXPECT_EQ(LandmarkFaceDetector::install(), std::nullopt);
    EXPECT_TRUE(std::dynamic_pointer_cast<LandmarkFaceDetector>(FaceDetector::make({})));
}

TEST_F(DetectorFixture, AFrameWithoutPixelsIsAnErrorAndAnEmptyFrameHasNoFaces) {
    struct Case {
        const char* name;
        std::shared_ptr<const CMSampleBuffer> buffer;
        const char* error;  // null: no faces expected
    } cases[] = {
        {"no sample buffer", nullptr, "The image has no sample buffer."},
        {"no pixel buffer", CMSampleBuffer::make(nullptr), "The image has no pixels."},
        {"grey frame",
         CMSampleBuffer::make(
             CVPixelBuffer::make(64, 48, 256, std::vector<std::uint8_t>(256 * 48))),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        detector->detect(DetectorImage(c.buffer), [&](auto faces, auto error) {
            answered = true;
            if (c.error) {
                EXPECT_FALSE(faces);
                ASSERT_TRUE(error);
                EXPECT_EQ(error->localizedDescription, c.error);
            } else {
                ASSERT_TRUE(faces);
                EXPECT_TRUE(faces->empty());
            }
        });
        env.sim().runUntilIdle();
        EXPECT_TRUE(answered);
    }
}

// A real face placed at a known spot of an upright portrait picture, handed over as the bitmap
// each orientation turns upright: the eyes are reported at their bitmap spots, the person's left
// and right told apart by whether the upright picture is a mirror image.
TEST_F(DetectorFixture, ReportsPositionsInTheBitmapForEveryOrientation) {
    auto face = photo("dlib/johns/John_Simm/000306_00470222.jpg");
    ASSERT_TRUE(face);
    const auto upright = placed(*face, 2.4, 720, 1280, 200, 500);
    const auto reference = detect(*upright, O::up);
    ASSERT_EQ(reference.size(), 1u);
    const DetectedFace& seen = *reference[0];
    const CGPoint left = eye(seen, LandmarkKind::leftEye),
                  right = eye(seen, LandmarkKind::rightEye);
    // Not a mirror image: the person's left eye is on the viewer's right, both inside the photo.
    EXPECT_GT(left.x, right.x);
    for (CGPoint p : {left, right}) {
        EXPECT_TRUE(p.x > 200 && p.x < 560 && p.y > 500 && p.y < 680) << p.x << "," << p.y;
    }
    const CGSize size{720, 1280};
    for (int raw = 0; raw < 8; ++raw) {
        const O orientation = *UIImage::orientationFromRawValue(raw);
        SCOPED_TRACE(raw);
        const auto bitmap = turned(upright, inverse(orientation));
        ASSERT_EQ(turned(bitmap, orientation)->pixels(), upright->pixels());
        const auto faces = detect(*bitmap, orientation);
        ASSERT_EQ(faces.size(), 1u);
        const bool mirrored = raw >= 4;
        const CGPoint expectedLeft = bitmapSpot(size, mirrored ? right : left, orientation);
        const CGPoint expectedRight = bitmapSpot(size, mirrored ? left : right, orientation);
        const CGPoint foundLeft = eye(*faces[0], LandmarkKind::leftEye);
        const CGPoint foundRight = eye(*faces[0], LandmarkKind::rightEye);
        EXPECT_NEAR(foundLeft.x, expectedLeft.x, 1);
        EXPECT_NEAR(foundLeft.y, expectedLeft.y, 1);
        EXPECT_NEAR(foundRight.x, expectedRight.x, 1);
        EXPECT_NEAR(foundRight.y, expectedRight.y, 1);
        // The same upright pixels, but for the shrinking of the face before the fit, done in the
        // bitmap's axes.
        EXPECT_NEAR(faces[0]->roll, seen.roll, 0.25);
        EXPECT_NEAR(faces[0]->yaw, mirrored ? -seen.yaw : seen.yaw, 1.0);
        EXPECT_NEAR(faces[0]->smileLikelihood, seen.smileLikelihood, 0.05);
        const CGRect box = faces[0]->boundingBox;
        EXPECT_TRUE(box.minX() < foundLeft.x && foundLeft.x < box.maxX() &&
                    box.minY() < foundLeft.y && foundLeft.y < box.maxY());
    }
}

// Without landmarks, classification or tracking asked for, only the box and angles are given.
TEST_F(DetectorFixture, ReportsOnlyWhatTheOptionsAskFor) {
    std::string error;
    detector = LandmarkFaceDetector::make(FaceDetectorOptions{}, error);
    ASSERT_TRUE(detector) << error;
    auto face = photo("dlib/johns/John_Salley/000179_02159509.jpg");
    ASSERT_TRUE(face);
    const auto faces = detect(*placed(*face, 3, 450, 450, 0, 0));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0]->landmarks.empty());
    EXPECT_EQ(faces[0]->smileLikelihood, 0);
    EXPECT_EQ(faces[0]->leftEyeOpenLikelihood, 0);
    EXPECT_EQ(faces[0]->trackId, 0);
    EXPECT_GT(faces[0]->boundingBox.width(), 200);
}

// On real threads: answers come on the main thread, once each, in submission order.
TEST(LandmarkFaceDetectorThreads, AnswersOnTheMainThreadInOrder) {
    Environment env(std::make_unique<RealRuntime>());
    std::string error;
    auto detector = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
    ASSERT_TRUE(detector) << error;
    auto face = photo("dlib/johns/John_Salley/000179_02159509.jpg");
    ASSERT_TRUE(face);
    const auto withFace = pixelsOf(*placed(*face, 2, 400, 300, 50, 0));
    const auto empty = CVPixelBuffer::make(400, 300, 1600, std::vector<std::uint8_t>(1600 * 300));
    auto frameQueue = DispatchQueue::make("com.lumora.test.frames");
    constexpr int kFrames = 6;
    std::vector<std::size_t> faceCounts;  // main thread only
    std::atomic<bool> allOnMain{true};
    for (int i = 0; i < kFrames; ++i) {
        frameQueue->async([&, i] {
            detector->detect(DetectorImage(CMSampleBuffer::make(i % 2 ? empty : withFace)),
                             [&](std::optional<FaceDetector::Faces> faces, auto) {
                                 if (!DispatchQueue::isMainThread()) allOnMain = false;
                                 faceCounts.push_back(faces ? faces->size() : 99);
                             });
        });
    }
    ASSERT_TRUE(env.runtime().runUntil([&] { return faceCounts.size() == kFrames; }, 60));
    env.runtime().runUntilIdle();
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(faceCounts, (std::vector<std::size_t>{1, 0, 1, 0, 1, 0}));
}
