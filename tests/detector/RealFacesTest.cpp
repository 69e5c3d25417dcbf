#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include "DetectorFixture.h"
#include "VideoFrames.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;
using namespace detector_test;
using O = UIImage::Orientation;

namespace {

constexpr double kPi = 3.14159265358979323846;

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `image` turned clockwise (as seen, y down) by `degrees` about its centre, on a grey square
// canvas that holds every turn (bilinear).
std::shared_ptr<const CGImage> rotated(const CGImage& image, double degrees) {
    const int side = int(std::ceil(std::hypot(image.width(), image.height())));
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4, 128);
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    const double cx = image.width() / 2.0, cy = image.height() / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            // The source of a point turned clockwise by θ: the point turned back.
            const double sx = c * dx + s * dy + cx - 0.5, sy = -s * dx + c * dy + cy - 0.5;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= image.width() || y0 + 1 >= image.height()) continue;
            const double fx = sx - x0, fy = sy - y0;
            for (int k = 0; k < 4; ++k) {
                const double v = (1 - fy) * ((1 - fx) * image.row(y0)[x0 * 4 + k] +
                                             fx * image.row(y0)[(x0 + 1) * 4 + k]) +
                                 fy * ((1 - fx) * image.row(y0 + 1)[x0 * 4 + k] +
                                       fx * image.row(y0 + 1)[(x0 + 1) * 4 + k]);
                pixels[(std::size_t(y) * side + x) * 4 + k] = std::uint8_t(std::lround(v));
            }
        }
    }
    return CGImage::make(side, side, std::move(pixels));
}

CGPoint landmark(const DetectedFace& face, LandmarkKind kind) {
    const auto found = face.landmark(kind);
    EXPECT_TRUE(found);
    return found ? CGPoint{found->location.x, found->location.y} : CGPoint{};
}

CGPoint boxCentre(const CGRect& box) {
    return {box.midX(), box.midY()};
}

double distance(CGPoint a, CGPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The face whose box centre is nearest `point`, or null.
DetectedFaceRef nearest(const FaceDetector::Faces& faces, CGPoint point) {
    DetectedFaceRef best;
    for (const auto& face : faces) {
        if (!best || distance(boxCentre(face->boundingBox), point) <
                         distance(boxCentre(best->boundingBox), point))
            best = face;
    }
    return best;
}

struct MarkedFace {
    std::string file;
    CGRect box;
    CGPoint leftEye, rightEye;  // the person's own, from the marked eye contours
};

// The faces of dlib's hand-marked testing set: the person's right eye is points 36–41 (on the
// viewer's left), the left eye 42–47.
std::vector<MarkedFace> markedFaces() {
    std::ifstream file(mediaPath("dlib/faces/testing_with_face_landmarks.xml"));
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    std::vector<MarkedFace> faces;
    const std::regex image(R"(<image file='([^']+)')"),
        box(R"(<box top='(\d+)' left='(\d+)' width='(\d+)' height='(\d+)'>)"),
        part(R"(<part name='(\d+)' x='(-?\d+)' y='(-?\d+)'/>)");
    std::string current;
    std::istringstream lines(xml);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, image)) current = m[1];
        if (std::regex_search(line, m, box)) {
            faces.push_back(
                {current,
                 CGRect(std::stod(m[2]), std::stod(m[1]), std::stod(m[3]), std::stod(m[4])),
                 {},
                 {}});
        }
        if (std::regex_search(line, m, part) && !faces.empty()) {
            const int n = std::stoi(m[1]);
            CGPoint& eye = n >= 36 && n < 42 ? faces.back().rightEye : faces.back().leftEye;
            if (n >= 36 && n < 48) {
                eye.x += (std::stod(m[2]) + 0.5) / 6;  // pixel centres
                eye.y += (std::stod(m[3]) + 0.5) / 6;
            }
        }
    }
    return faces;
}

}  // namespace

// Each marked face, cut out with its surroundings and enlarged so that its box is 240 pixels:
// the eyes found lie within a few of the photo's pixels of the marked ones.
TEST_F(DetectorFixture, FindsTheEyesWhereTheyAreMarked) {
    const auto faces = markedFaces();
    ASSERT_EQ(faces.size(), 25u)
        << "media/dlib/faces/testing_with_face_landmarks.xml: run scripts/fetch-media";
    std::vector<double> errors;
    for (const auto& marked : faces) {
        SCOPED_TRACE(marked.file + " at " + std::to_string(marked.box.origin.x));
        auto picture = photo("dlib/faces/" + marked.file);
        ASSERT_TRUE(picture);
        const double side = 3 * marked.box.width();
        const CGRect area(marked.box.midX() - side / 2, marked.box.midY() - side / 2, side, side);
        auto cut = picture->cropping(area);
        const CGPoint origin{std::max(0.0, std::floor(area.minX())),
                             std::max(0.0, std::floor(area.minY()))};
        const double scale = 240 / marked.box.width();
        const auto frame =
            scaledBitmap(*cut, int(cut->width() * scale), int(cut->height() * scale));
        const auto found = nearest(detect(*frame), {(marked.box.midX() - origin.x) * scale,
                                                    (marked.box.midY() - origin.y) * scale});
        ASSERT_TRUE(found) << "face not found";
        const auto inPhoto = [&](CGPoint p) {
            return CGPoint{origin.x + p.x / scale, origin.y + p.y / scale};
        };
        const double eyes = distance(marked.leftEye, marked.rightEye);
        for (auto [kind, mark] : {std::pair{LandmarkKind::leftEye, marked.leftEye},
                                  std::pair{LandmarkKind::rightEye, marked.rightEye}}) {
            const double error = distance(inPhoto(landmark(*found, kind)), mark);
            EXPECT_LT(error, std::max(2.0, 0.1 * eyes)) << "eye distance " << eyes;
            errors.push_back(error);
        }
    }
    std::sort(errors.begin(), errors.end());
    std::cout << "eye error (photo pixels): median " << median(errors) << ", max " << errors.back()
              << "\n";
    EXPECT_LT(median(errors), 1.0);
}

// Photos of four people turned by known angles up to 35°: the roll follows the turn.
TEST_F(DetectorFixture, RollFollowsARotatedPhoto) {
    const char* photos[] = {"John_Savage/000290_01099090.jpg", "John_Schneider/000326_00926089.jpg",
                            "John_Shimkus/000376_02340068.jpg", "John_Simm/000306_00470222.jpg"};
    std::vector<double> errors;
    for (const char* name : photos) {
        auto picture = photo(std::string("dlib/johns/") + name);
        ASSERT_TRUE(picture);
        const auto large = scaledBitmap(*picture, 450, 450);
        double level = NAN;
        for (double angle : {0.0, -35.0, -25.0, -15.0, -5.0, 5.0, 15.0, 25.0, 35.0}) {
            SCOPED_TRACE(std::string(name) + " turned " + std::to_string(angle));
            const auto faces = detect(*rotated(*large, angle));
            ASSERT_EQ(faces.size(), 1u);
            if (angle == 0) {
                level = faces[0]->roll;
                continue;
            }
            const double error = faces[0]->roll - level - angle;
            EXPECT_LT(std::abs(error), 2.0);
            errors.push_back(std::abs(error));
        }
    }
    std::sort(errors.begin(), errors.end());
    std::cout << "roll error (degrees): median " << median(errors) << ", max " << errors.back()
              << "\n";
    EXPECT_LT(median(errors), 0.5);
}

// Each person's smiling photo scores higher than their neutral one; broad grins read above the
// photo check's limit of 0.8 and relaxed neutral faces below it.
TEST_F(DetectorFixture, SmilesScoreAboveNeutralFaces) {
    struct Person {
        const char* name;
        const char* smiling;
        const char* neutral;
    } people[] = {
        {"John_Savage", "000264_01099001.jpg", "000290_01099090.jpg"},
        {"John_Schneider", "000288_00925786.jpg", "000326_00926089.jpg"},
        {"John_Shimkus", "000394_02340150.jpg", "000376_02340068.jpg"},
        {"John_Simm", "000297_00470170.jpg", "000306_00470222.jpg"},
    };
    auto smileOf = [&](const std::string& file) -> double {
        auto picture = photo("dlib/johns/" + file);
        if (!picture) return NAN;
        const auto faces = detect(*scaledBitmap(*picture, 450, 450));
        EXPECT_EQ(faces.size(), 1u) << file;
        return faces.empty() ? NAN : faces[0]->smileLikelihood;
    };
    for (const auto& person : people) {
        SCOPED_TRACE(person.name);
        const double smiling = smileOf(std::string(person.name) + "/" + person.smiling);
        const double neutral = smileOf(std::string(person.name) + "/" + person.neutral);
        EXPECT_GT(smiling, neutral);
        EXPECT_LT(neutral, 0.8);
    }
    // John Salley grins broadly in every photo.
    for (const auto& entry :
         std::filesystem::directory_iterator(mediaPath("dlib/johns/John_Salley"))) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_GT(smileOf("John_Salley/" + entry.path().filename().string()), 0.8);
    }
}

namespace {

// The webcam picture inside movie-hello.mp4's screen recording (1280 × 720), enlarged four times.
std::shared_ptr<const CGImage> webcam(const CVPixelBuffer& frame) {
    const auto screen =
        CGImage::make(frame.width(), frame.height(),
                      std::vector<std::uint8_t>(
                          frame.data(), frame.data() + frame.bytesPerRow() * frame.height()));
    return scaledBitmap(*screen->cropping(CGRect(114, 83, 253, 189)), 1012, 756);
}

}  // namespace

// The face keeps its identifier while it moves slowly, also across a frame where it is missed;
// a cut to another person elsewhere in the picture gives a new one.
TEST_F(DetectorFixture, TrackIdsFollowAFaceAndChangeAtACut) {
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    std::vector<std::int64_t> ids;
    for (int i = 0; auto pixels = video.next(); ++i) {
        if (i < 100) continue;
        if (i > 140) break;
        if (i == 120) {
            const auto nobody =
                CGImage::make(1012, 756, std::vector<std::uint8_t>(1012 * 756 * 4, 128));
            EXPECT_TRUE(detect(*nobody).empty());
        }
        const auto faces = detect(*webcam(*pixels));
        ASSERT_LE(faces.size(), 1u);
        if (!faces.empty()) ids.push_back(faces[0]->trackId);
    }
    ASSERT_GE(ids.size(), 30u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ids.front()), std::ptrdiff_t(ids.size()));
    auto other = photo("dlib/johns/John_Simm/000306_00470222.jpg");
    ASSERT_TRUE(other);
    const auto cut = detect(*placed(*other, 2, 1012, 756, 700, 440));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NE(cut[0]->trackId, ids.front());
    EXPECT_GT(cut[0]->trackId, 0);
}

namespace {

// The film as the phone's front camera hands it over: a bitmap that its portrait orientation
// (leftMirrored) turns into the mirror image of the film, as a selfie preview shows it.
std::shared_ptr<const CGImage> asFrontCamera(const std::shared_ptr<const CGImage>& film) {
    const auto mirror = UIImage(film, 1, O::upMirrored).uprightBitmap();
    return UIImage(mirror, 1, O::leftMirrored).uprightBitmap();  // leftMirrored undoes itself
}

}  // namespace

// movie-hello.mp4: the man turns his head to his right (the nose towards the viewer's left) about
// 1.5 s and 5.7 s in, and a little to his left about 4.5 s in. Turns to the person's left read
// negative, as the head-rotation check's `left` expects, whether the film comes as it is or as the
// front camera presents it.
TEST_F(DetectorFixture, YawSignFollowsTheHeadTurnsOfTheVideo) {
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    struct Turn {
        int first, last;
        int sign;
        std::vector<double> yaws, frontYaws;
    } turns[] = {{45, 60, +1, {}, {}}, {128, 142, -1, {}, {}}, {170, 185, +1, {}, {}}};
    for (int i = 0; auto pixels = video.next(); ++i) {
        for (auto& turn : turns) {
            if (i < turn.first || i > turn.last) continue;
            const auto film = webcam(*pixels);
            for (const auto& face : detect(*film)) turn.yaws.push_back(face->yaw);
            for (const auto& face : detect(*asFrontCamera(film), O::leftMirrored))
                turn.frontYaws.push_back(face->yaw);
        }
    }
    for (const auto& turn : turns) {
        std::cout << "yaw, frames " << turn.first << " to " << turn.last << ": median "
                  << median(turn.yaws) << " (" << turn.yaws.size()
                  << " found), as the front camera " << median(turn.frontYaws) << " ("
                  << turn.frontYaws.size() << ")\n";
        SCOPED_TRACE("frames " + std::to_string(turn.first) + " to " + std::to_string(turn.last));
        ASSERT_GE(turn.yaws.size(), 4u);
        ASSERT_GE(turn.frontYaws.size(), 3u);
        const double threshold = turn.sign > 0 ? 20 : 4;  // the turn to his left is a small one
        EXPECT_GT(turn.sign * median(turn.yaws), threshold);
        EXPECT_GT(turn.sign * median(turn.frontYaws), threshold);
    }
}

// movie-hello.mp4: once the man's face is found (frame 14), it is found in every frame under one
// identifier, through his turns to his right and left and while he bows his head; the frontal
// scan alone lost it for 0.4 to 0.9 s at a time and gave it eight identifiers.
TEST_F(DetectorFixture, TheManOfTheVideoIsFollowedThroughHisTurns) {
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    int first = -1;
    std::vector<int> lost;
    std::set<std::int64_t> ids;
    for (int i = 0; auto pixels = video.next(); ++i) {
        const auto faces = detect(*webcam(*pixels));
        ASSERT_LE(faces.size(), 1u);
        if (faces.empty() && first >= 0) lost.push_back(i);
        if (faces.empty()) continue;
        if (first < 0) first = i;
        ids.insert(faces[0]->trackId);
    }
    ASSERT_GE(first, 0) << "the face is never found";
    EXPECT_EQ(lost, std::vector<int>{});
    EXPECT_EQ(ids.size(), 1u);
}

// The whole frame of movie-hello.mp4 upsampled three times, as `detect --upsample 3` reads it,
// through the man's turn to his left (frames 100 to 160): no single frame reads the other side,
// and no two frames differ by more than his quickest turn shows (about 20°). Fitted afresh in a
// box that barely moved, his face turned 15° to his left read 13° to 27° to his right on four
// frames (jumps of 30° to 45°), a median of the turn hiding it.
TEST_F(DetectorFixture, AnUpsampledFilmReadsNoSingleFrameOnTheOtherSide) {
    auto options = test_support::screenDetectorOptions();
    options.upsample = 3;
    std::string error;
    detector = LandmarkFaceDetector::make(options, error);
    ASSERT_TRUE(detector) << error;
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    std::vector<double> yaws;
    for (int i = 0; auto pixels = video.next(); ++i) {
        if (i < 100 || i > 160) continue;
        const auto faces = detect(pixels);
        ASSERT_EQ(faces.size(), 1u) << "frame " << i;
        yaws.push_back(faces[0]->yaw);
    }
    double largest = 0;
    for (std::size_t i = 1; i < yaws.size(); ++i) {
        largest = std::max(largest, std::abs(yaws[i] - yaws[i - 1]));
        if (i + 1 < yaws.size() && yaws[i - 1] < -5 && yaws[i + 1] < -5) {
            EXPECT_LT(yaws[i], 5) << "frame " << 100 + i;
        }
    }
    std::cout << "largest jump between two frames: " << largest << "°\n";
    EXPECT_LT(largest, 25);
}

// movie-hello.mp4 is a screen recording (1280 × 720) whose webcam picture is 253 × 189 pixels:
// the man's face (about 75 pixels) is below what the scan of the whole frame finds, but the frame
// enlarged three times before the scan shows it, inside the webcam picture.
TEST_F(DetectorFixture, AnUpsampledScanFindsASmallFace) {
    VideoFrames video(mediaPath("movie-hello.mp4").string());
    std::shared_ptr<const CVPixelBuffer> frame;
    for (int i = 0; i <= 100; ++i) frame = video.next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(detect(frame).empty());
    auto options = test_support::screenDetectorOptions();
    options.upsample = 3;
    std::string error;
    detector = LandmarkFaceDetector::make(options, error);
    ASSERT_TRUE(detector) << error;
    const auto faces = detect(frame);
    ASSERT_EQ(faces.size(), 1u);
    const CGRect webcam(114, 83, 253, 189);
    const CGRect& box = faces[0]->boundingBox;
    EXPECT_TRUE(CGRectContainsRect(webcam, CGRect(box.midX(), box.midY(), 0, 0)));
    EXPECT_GT(box.width(), 50);
    EXPECT_LT(box.width(), 120);
}
