/*
 * Checks that VideoMaker turns still pictures into a movie and that VideoFileFrameSource reads the
 * movie back with the expected frame times and colours. Each test gets a fresh temporary folder
 * that is deleted with the fixture. The png helper writes solid-colour pictures into that folder.
 * VideoMaker::make reads them and writes the movie, and the source then samples frames at chosen
 * times. Other tests cover rejected shot texts, a missing picture and the fill margin of
 * VideoMaker::fitted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/CameraInput/VideoFileFrameSource.h"
#include "platform/Foundation/UUID.h"
#include "platform/Simulation/SimulatedRuntime.h"
#include "platform/UIKit/PNGEncoder.h"
#include "tools/VideoMaker.h"

using namespace platform;
using tools::VideoMaker;
namespace fs = std::filesystem;

namespace {

// sampleBuffer takes times on the simulated clock, so each probe time is added to its start.
constexpr double kStart = SimulatedRuntime::kStartDate;

// A PNG file of one colour (BGR) at `path`.
std::string png(const fs::path& path, int width, int height, std::array<std::uint8_t, 3> bgr) {
    std::vector<std::uint8_t> pixels;
    // Four bytes per pixel: the given blue, green and red, then an opaque alpha.
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {bgr[0], bgr[1], bgr[2], 255});
    auto bytes = PNGEncoder::encode(*CGImage::make(width, height, std::move(pixels)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return path.string();
}

// The picture's pixel at (x, y) as an upright frame shows it (the front camera lies across it).
const std::uint8_t* uprightPixel(const CVPixelBuffer& frame, int x, int y) {
    // The frame's rows run along the upright picture's x, so x picks the row and y the 4-byte
    // pixel within it.
    return frame.row(x) + 4 * y;
}

}  // namespace

class VideoMakerTest : public ::testing::Test {
  protected:
    ~VideoMakerTest() override { fs::remove_all(folder_); }
    const fs::path folder_ = [] {
        // The UUID keeps concurrent test runs from sharing a folder.
        auto folder = fs::temp_directory_path() / ("lumora-make-video-" + UUID().uuidString);
        fs::create_directories(folder);
        return folder;
    }();
};

// Each picture fills its seconds at the frame rate, scaled whole into the frame on black.
TEST_F(VideoMakerTest, PicturesAreShownForTheirTimesFittedIntoTheFrame) {
    auto wide = png(folder_ / "wide.png", 20, 10, {0, 0, 255});  // red, twice as wide
    auto tall = png(folder_ / "tall.png", 10, 20, {255, 0, 0});  // blue, twice as tall
    auto movie = (folder_ / "out.mov").string();
    // A file already at the output path must be overwritten, not appended to.
    std::ofstream(movie) << "an older file is replaced";
    // At 10 frames a second, 0.5 s of the wide picture gives 5 frames and 0.3 s of the tall one
    // gives 3, so 8 frames lasting 0.8 s.
    VideoMaker::make(movie, {VideoMaker::parseShot(wide + ":0.5"), {tall, 0.3}}, 10, {40, 40});

    VideoFileFrameSource source(movie);
    ASSERT_EQ(source.frameTimes().size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(source.frameTimes()[k], k / 10.0, 1e-9);
    EXPECT_NEAR(source.duration(), 0.8, 1e-9);
    struct Probe {
        double time;
        int x, y;
        int channel;  // the bright one, or -1 for black
    };
    // Fitted into 40 × 40, the wide picture fills rows 10–29 and the tall one fills columns 10–29.
    // So (20,4) is black while the wide picture shows, and (4,20) is black while the tall one
    // shows.
    for (auto [time, x, y, channel] : {Probe{0.0, 20, 20, 2},
                                       {0.45, 20, 4, -1},
                                       {0.45, 4, 20, 2},
                                       {0.5, 20, 20, 0},
                                       {0.75, 4, 20, -1},
                                       {0.75, 20, 4, 0}}) {
        SCOPED_TRACE(std::to_string(time) + " " + std::to_string(x) + "," + std::to_string(y));
        auto frame = source.sampleBuffer(kStart + time, {40, 40});
        ASSERT_TRUE(frame);
        const std::uint8_t* pixel = uprightPixel(*frame->imageBuffer(), x, y);
        // The wide margin allows for lossy video coding.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], c == channel ? 255 : 0, 40) << c;
    }
}

TEST_F(VideoMakerTest, BadShotsAndUnreadablePicturesAreErrors) {
    for (const char* text : {"face.jpg", "face.jpg:", "face.jpg:0", "face.jpg:-1", "face.jpg:1s",
                             "face.jpg:nan", ":2"}) {
        // Rejected in turn: no time, an empty time, zero, a negative time, a unit suffix, NaN and
        // an empty path.
        EXPECT_THROW(VideoMaker::parseShot(text), std::invalid_argument) << text;
    }
    // Only the last colon separates the time, so a drive letter stays in the path.
    EXPECT_EQ(VideoMaker::parseShot("C:/faces/a.jpg:1.5").image, "C:/faces/a.jpg");
    auto missing = (folder_ / "missing.jpg").string();
    try {
        VideoMaker::make((folder_ / "out.mov").string(), {{missing, 1}}, 30, {64, 64});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The error must name the unreadable path.
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
}

// With a fill below 1 the picture keeps a black margin: half the frame here.
TEST_F(VideoMakerTest, AFillLeavesBlackAroundThePicture) {
    auto red = CGImage::make(10, 10, std::vector<std::uint8_t>(400, 255));
    // Here 10 × 10 at fill 0.5 on 40 × 40 scales to 20 × 20, centred at rows and columns 10
    // through 29.
    auto framed = VideoMaker::fitted(*red, 40, 40, 0.5);
    EXPECT_EQ(framed->row(9)[9 * 4], 0) << "outside the picture";
    EXPECT_GT(framed->row(10)[10 * 4], 200) << "the picture's corner";
    EXPECT_GT(framed->row(29)[29 * 4], 200);
    EXPECT_EQ(framed->row(30)[30 * 4], 0);
    // A fill of 0 gives invalid_argument and not the runtime_error of a missing picture, so the
    // fill is checked before the picture is read.
    EXPECT_THROW(
        VideoMaker::make((folder_ / "out.mov").string(), {{"any.png", 1}}, 30, {64, 64}, 0),
        std::invalid_argument);
}
