#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFixture.h"
#include "platform/AVFoundation/MovieFileWriter.h"
#include "platform/CameraInput/VideoFileFrameSource.h"
#include "platform/CameraInput/VideoInputError.h"
#include "platform/CameraInput/WebcamFrameSource.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Foundation/UUID.h"
#include "platform/UIKit/UIImage.h"
#include "support/HostileFilms.h"

using namespace platform;
using lumora::testing::CaptureFixture;
namespace fs = std::filesystem;

namespace {

constexpr double kStart = SimulatedRuntime::kStartDate;
using Position = AVCaptureDevice::Position;
using Orientation = UIImage::Orientation;

struct Colour {
    int b, g, r;
};
// Colours far apart, so that they survive JPEG.
constexpr Colour kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};

std::vector<std::uint8_t> filled(int width, int height, auto colourAt) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Colour c = colourAt(x, y);
            std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(c.b), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.r),
            p[3] = 255;
        }
    }
    return bytes;
}

// A picture whose four quarters differ, so that each of the eight turns of it looks different.
std::shared_ptr<const CGImage> quarters(int width, int height) {
    return CGImage::make(width, height, filled(width, height, [&](int x, int y) {
                             bool right = x >= width / 2, bottom = y >= height / 2;
                             return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
                         }));
}

std::shared_ptr<const CVPixelBuffer> pixelBuffer(const CGImage& image) {
    return CVPixelBuffer::make(image.width(), image.height(), image.bytesPerRow(), image.pixels());
}

std::shared_ptr<const CVPixelBuffer> grey(int width, int height, int level) {
    auto bytes = filled(width, height, [&](int, int) { return Colour{level, level, level}; });
    return CVPixelBuffer::make(width, height, std::size_t(width) * 4, std::move(bytes));
}

// The picture a frame shows at `orientation`, drawn upright by the platform's image.
std::shared_ptr<UIImage> upright(const CVPixelBuffer& frame, Orientation orientation) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < frame.height(); ++y) {
        bytes.insert(bytes.end(), frame.row(y), frame.row(y) + frame.width() * 4);
    }
    auto image = UIImage::make(CGImage::make(frame.width(), frame.height(), std::move(bytes)), 1,
                               orientation);
    return image->normalize();
}

// Whether two pictures of one size agree at their quarters' centres and near their middle, as
// far as JPEG lets them.
void expectSamePicture(const CGImage& actual, const CGImage& expected) {
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    int w = actual.width(), h = actual.height();
    for (auto [x, y] : {std::pair{w / 4, h / 4},
                        {3 * w / 4, h / 4},
                        {w / 4, 3 * h / 4},
                        {3 * w / 4, 3 * h / 4},
                        {w / 2 - 6, h / 2 - 6},
                        {w / 2 + 6, h / 2 + 6}}) {
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(actual.row(y)[4 * x + channel], expected.row(y)[4 * x + channel], 60)
                << "at " << x << "," << y << " channel " << channel;
        }
    }
}

// A QuickTime Motion-JPEG movie of `frames` at `times` (seconds), recorded as a camera held at
// `orientation` records them.
std::string writeMovie(
    const fs::path& path, const std::vector<std::shared_ptr<const CVPixelBuffer>>& frames,
    const std::vector<double>& times,
    AVCaptureVideoOrientation orientation = AVCaptureVideoOrientation::landscapeRight,
    bool mirrored = false) {
    fs::create_directories(path.parent_path());
    std::optional<NSError> error;
    auto writer = MovieFileWriter::create(path.string(), orientation, mirrored, error);
    for (std::size_t i = 0; i < frames.size(); ++i) writer->append(*frames[i], times[i]);
    EXPECT_FALSE(writer->finish());
    return path.string();
}

int centreLevel(const CVPixelBuffer& frame) {
    return frame.row(frame.height() / 2)[4 * (frame.width() / 2) + 1];
}

}  // namespace

class VideoFileFrameSourceTest : public CaptureFixture {
  protected:
    ~VideoFileFrameSourceTest() override { fs::remove_all(folder_); }

    std::string movie(
        const std::vector<std::shared_ptr<const CVPixelBuffer>>& frames,
        const std::vector<double>& times,
        AVCaptureVideoOrientation orientation = AVCaptureVideoOrientation::landscapeRight,
        bool mirrored = false) {
        return writeMovie(folder_ / (std::to_string(++movies_) + ".mov"), frames, times,
                          orientation, mirrored);
    }

    // The front camera films `source`.
    void film(std::shared_ptr<FrameSource> source) {
        hardware.camera(Position::front)->frameSource = std::move(source);
        addCamera(Position::front);
    }

    const fs::path folder_ = fs::temp_directory_path() / ("lumora-video-" + UUID().uuidString);
    int movies_ = 0;
};

// A recording shows its pictures turned by its display matrix; the source lays what the movie
// shows on the front camera's sensor, so that the frames, turned upright as that camera's are,
// show the mirror image of what the recording camera's frames showed at that camera's
// orientation (as a phone's front camera shows the person in front of it).
TEST_F(VideoFileFrameSourceTest, FramesStandUprightAtTheFrontCamerasOrientation) {
    struct Case {
        AVCaptureVideoOrientation recording;
        bool mirrored;
        Orientation shows;  // how the recorded pixels stand upright
    };
    using Video = AVCaptureVideoOrientation;
    for (auto [recording, mirrored, shows] : {
             Case{Video::landscapeRight, false, Orientation::up},  // a plain upright film
             Case{Video::portrait, false, Orientation::right},
             Case{Video::landscapeLeft, false, Orientation::down},
             Case{Video::portraitUpsideDown, false, Orientation::left},
             Case{Video::portrait, true, Orientation::leftMirrored},  // the front camera's own
             Case{Video::landscapeRight, true, Orientation::upMirrored},
             Case{Video::portraitUpsideDown, true, Orientation::rightMirrored},
         }) {
        SCOPED_TRACE(UIImage::rawValue(shows));
        auto recorded = quarters(64, 48);
        VideoFileFrameSource source(
            movie({pixelBuffer(*recorded), pixelBuffer(*recorded)}, {0, 0.1}, recording, mirrored));
        auto shown = UIImage::make(recorded, 1, shows)->normalize();
        auto native = source.nativeDimensions();
        EXPECT_EQ(native.width, shown->cgImage->height()) << "the sensor lies across the picture";
        EXPECT_EQ(native.height, shown->cgImage->width());

        auto frame = source.sampleBuffer(kStart, native);
        ASSERT_TRUE(frame && frame->imageBuffer());
        auto turned = upright(*frame->imageBuffer(), Orientation::leftMirrored);
        expectSamePicture(*turned->cgImage, *mirroredBitmap(*shown->cgImage));
    }
}

// Any frame size a session asks for is filled by the picture, cut around its centre.
TEST_F(VideoFileFrameSourceTest, FramesComeAtTheSizeAskedForFilledAroundTheCentre) {
    auto picture = quarters(64, 48);
    VideoFileFrameSource source(movie({pixelBuffer(*picture)}, {0}));
    ASSERT_EQ(source.nativeDimensions(), (CMVideoDimensions{48, 64}));
    for (CMVideoDimensions size :
         {CMVideoDimensions{48, 64}, {24, 32}, {48, 48}, {96, 128}, {64, 48}, {31, 17}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto frame = source.sampleBuffer(kStart, size);
        ASSERT_TRUE(frame && frame->imageBuffer());
        EXPECT_EQ(frame->imageBuffer()->width(), size.width);
        EXPECT_EQ(frame->imageBuffer()->height(), size.height);
        auto turned = upright(*frame->imageBuffer(), Orientation::leftMirrored);
        expectSamePicture(*turned->cgImage, *mirroredBitmap(*quarters(size.height, size.width)));
    }
    EXPECT_FALSE(source.sampleBuffer(kStart, {0, 64}));
}

// A picture far narrower than the frame is cut before it is scaled: scaling the whole of a
// 16 × 2048 picture to cover a 4K frame would make a 4096 × 524288 picture first.
TEST_F(VideoFileFrameSourceTest, AThinPictureFillsALargeFrameFromItsMiddle) {
    auto band = filled(16, 2048, [](int, int y) {
        int level = std::abs(y - 1024) < 24 ? 200 : 40;
        return Colour{level, level, level};
    });
    VideoFileFrameSource source(movie({CVPixelBuffer::make(16, 2048, 64, std::move(band))}, {0}));
    auto frame = source.sampleBuffer(kStart, {2160, 4096});
    ASSERT_TRUE(frame && frame->imageBuffer());
    const auto& pixels = *frame->imageBuffer();
    EXPECT_EQ(pixels.width(), 2160);
    EXPECT_EQ(pixels.height(), 4096);
    EXPECT_NEAR(centreLevel(pixels), 200, 12);
    EXPECT_NEAR(pixels.row(0)[1], 200, 12) << "the corner, too, shows the picture's middle";
}

// A session takes the file's frames at their own times from its first start, on one clock for
// every later start, and none after the last.
TEST_F(VideoFileFrameSourceTest, ASessionTakesTheFramesAtTheFilesTimesUntilTheEnd) {
    const std::vector<double> times{0, 0.1, 0.25, 0.6};  // a variable frame rate
    auto source = std::make_shared<VideoFileFrameSource>(
        movie({grey(32, 24, 40), grey(32, 24, 90), grey(32, 24, 140), grey(32, 24, 190)}, times));
    EXPECT_EQ(source->frameTimes(), times);
    EXPECT_GT(source->duration(), 0.6);
    film(source);
    auto recorder = addFrameOutput();

    session->startRunning();
    env.sim().runFor(0.3);
    EXPECT_EQ(recorder->frames.size(), 3u);
    session->stopRunning();
    env.sim().runFor(0.2);  // the film goes on while the session is stopped
    session->startRunning();
    env.sim().runFor(3);

    ASSERT_EQ(recorder->frames.size(), 4u) << "nothing after the last frame";
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(recorder->frames[i]->presentationTime(), kStart + times[i], 1e-9);
        EXPECT_NEAR(recorder->arrivals[i], kStart + times[i], 1e-6);
        const auto& pixels = *recorder->frames[i]->imageBuffer();
        EXPECT_EQ(pixels.width(), 24);
        EXPECT_EQ(pixels.height(), 32);
        EXPECT_NEAR(centreLevel(pixels), 40 + 50 * int(i), 6);
    }
    EXPECT_EQ(source->framesTaken, 4);

    // A still picture shows the frame of its moment, and none after the end.
    auto last = source->sampleBuffer(kStart + 0.6 + (source->duration() - 0.6) / 2, {24, 32});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->imageBuffer(), recorder->frames[3]->imageBuffer()) << "converted once";
    EXPECT_FALSE(source->sampleBuffer(kStart + source->duration(), {24, 32}));
    // An earlier moment decodes the film again from its start.
    auto first = source->sampleBuffer(kStart + 0.05, {24, 32});
    ASSERT_TRUE(first);
    EXPECT_NEAR(centreLevel(*first->imageBuffer()), 40, 6);
}

TEST_F(VideoFileFrameSourceTest, AnUnreadableFileOrDeviceIsAnErrorNamingIt) {
    fs::create_directories(folder_);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    };
    auto expectErrorNaming = [](const std::string& input, auto open) {
        SCOPED_TRACE(input);
        try {
            open(input);
            ADD_FAILURE() << "no error";
        } catch (const VideoInputError& error) {
            EXPECT_NE(std::string(error.what()).find("'" + input + "'"), std::string::npos)
                << error.what();
        }
    };
    // A FIFO with a writer that never writes: a read of it would wait for ever.
    auto fifo = (folder_ / "fifo.mov").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int writer = ::open(fifo.c_str(), O_RDWR);
    for (const std::string& path :
         {(folder_ / "missing.mov").string(), write("empty.mov", ""),
          write("text.mov", "not a movie at all\n"), folder_.string(), fifo}) {
        expectErrorNaming(path, [](const std::string& file) { VideoFileFrameSource source(file); });
    }
    ::close(writer);
    expectErrorNaming((folder_ / "video7").string(),
                      [](const std::string& device) { WebcamFrameSource webcam(device); });
}

// A path that reads like an FFmpeg URL names a local file all the same.
TEST_F(VideoFileFrameSourceTest, APathIsAFileNeverAURL) {
    auto twoFrames = movie({grey(32, 24, 40), grey(32, 24, 90)}, {0, 0.1});
    auto threeFrames =
        movie({grey(32, 24, 40), grey(32, 24, 90), grey(32, 24, 140)}, {0, 0.1, 0.2});
    const std::string url = "concat:" + fs::path(twoFrames).filename().string() + "|" +
                            fs::path(twoFrames).filename().string();
    fs::copy_file(threeFrames, folder_ / url);
    auto previous = fs::current_path();
    fs::current_path(folder_);
    std::optional<std::size_t> frames;
    try {
        frames = VideoFileFrameSource(url).frameTimes().size();
    } catch (const VideoInputError& error) {
        ADD_FAILURE() << error.what();
    }
    fs::current_path(previous);
    EXPECT_EQ(frames, 3u) << "the file named " << url << ", not the two files it lists";
}

// The file checked is the file read: a name changed to point at another film (or at a FIFO that
// would never answer) after the source opened it changes nothing, also when the film is decoded
// again from its start.
TEST_F(VideoFileFrameSourceTest, ReadsTheFileItCheckedWhateverItsNameComesToPoint) {
    const auto first =
        movie({grey(32, 24, 40), grey(32, 24, 90), grey(32, 24, 140)}, {0, 0.1, 0.2});
    const auto other =
        movie({grey(32, 24, 200), grey(32, 24, 200), grey(32, 24, 200)}, {0, 0.1, 0.2});
    const auto link = folder_ / "film.mov";
    fs::create_symlink(first, link);
    VideoFileFrameSource source(link.string());
    ASSERT_TRUE(source.sampleBuffer(kStart, {24, 32}));  // the film starts
    auto later = source.sampleBuffer(kStart + 0.15, {24, 32});
    ASSERT_TRUE(later);
    EXPECT_NEAR(centreLevel(*later->imageBuffer()), 90, 6);
    fs::remove(link);
    fs::create_symlink(other, link);
    auto earlier = source.sampleBuffer(kStart + 0.05, {24, 32});  // decoded from the start again
    ASSERT_TRUE(earlier);
    EXPECT_NEAR(centreLevel(*earlier->imageBuffer()), 40, 6);
}

// A frame that cannot be decoded, one the film check refuses, or the cut of a film ends the film
// there: the camera takes no more frames and the reason, naming the file and the frame, is told
// once.
TEST_F(VideoFileFrameSourceTest, AFrameThatCannotBeReadEndsTheFilmAndSaysWhy) {
    using lumora::testing::HostileFilms;
    auto fourFrames = [&] {
        return movie({grey(32, 24, 40), grey(32, 24, 90), grey(32, 24, 140), grey(32, 24, 190)},
                     {0, 0.1, 0.2, 0.3});
    };
    const auto large = fourFrames();
    HostileFilms::claimFrameSize(large, 1, 8000, 8000);
    const auto wide = fourFrames();
    HostileFilms::claimFrameSize(wide, 1, 64, 24);  // decodes, as a frame of 64 × 24
    const auto cut = fourFrames();
    HostileFilms::cutShort(cut);
    const auto narrowOnly = [](int width, int, double) -> std::optional<std::string> {
        if (width <= 32) return std::nullopt;
        return "wider than 32 pixels";
    };
    const struct {
        std::string film;
        long frames;
        std::string reason;
    } cases[] = {
        {large, 1, "': frame 1 cannot be decoded ("},
        {wide, 1, "': frame 1: wider than 32 pixels"},
        {cut, 2, "': the film is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.film);
        VideoFileFrameSource source(c.film, std::nullopt, narrowOnly);
        std::vector<std::string> faults;
        source.reportFault = [&](const std::string& fault) { faults.push_back(fault); };
        long frames = 0;
        for (long i = 0; i < 10; ++i) {
            const auto time = source.frameTime(kStart, i);
            if (!time) break;
            frames += source.sampleBuffer(*time, {24, 32}) != nullptr;
        }
        EXPECT_EQ(frames, c.frames);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(c.film + c.reason), std::string::npos) << faults[0];
        EXPECT_FALSE(source.frameTime(kStart, 0)) << "the camera has stopped";
    }
}

// A webcam is a camera device: a path to anything else, another kind of device among them, is
// named for what it is, and a missing one as no camera, not for the question a camera driver
// asked it.
TEST(WebcamFrameSourceTest, ADeviceThatIsNoCameraIsNamedForWhatItIs) {
    const fs::path folder = fs::temp_directory_path() / ("lumora-webcam-" + UUID().uuidString);
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "not a camera";
    const auto missing = (folder / "video9").string();
    for (const auto& [device, message] :
         {std::pair{
              (folder / "notes.txt").string(),
              "'" + (folder / "notes.txt").string() + "' is a regular file, not a camera device"},
          {folder.string(), "'" + folder.string() + "' is a folder, not a camera device"},
          {"/dev/null", "'/dev/null' is not a camera device"},
          {missing, "no camera found at '" + missing + "'"}}) {
        try {
            WebcamFrameSource webcam(device);
            ADD_FAILURE() << device << " opened";
        } catch (const VideoInputError& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(WebcamFrameSource::deviceFault(device), message);
    }
    fs::remove_all(folder);
}

// On the wall clock the film plays on the session's capture thread; frames a late clock skips
// are left out, the others keep their times.
TEST(VideoFileFrameSourceInRealTime, PlaysOnTheWallClockUntilTheEnd) {
    Environment env(std::make_unique<RealRuntime>());
    auto& runtime = env.runtime();
    const fs::path folder = fs::temp_directory_path() / ("lumora-video-" + UUID().uuidString);
    std::vector<std::shared_ptr<const CVPixelBuffer>> frames;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i)
        frames.push_back(grey(32, 24, 20 * i + 30)), times.push_back(i / 100.0);
    auto source =
        std::make_shared<VideoFileFrameSource>(writeMovie(folder / "a.mov", frames, times));
    fs::remove_all(folder);
    SimulatedCameraHardware::current().camera(Position::front)->frameSource = source;

    auto session = std::make_shared<AVCaptureSession>();
    auto recorder = std::make_shared<lumora::testing::FrameRecorder>(
        DispatchQueue::make("com.lumora.tests.AVCaptureVideoDataOutput"));
    auto queue = DispatchQueue::make("session queue");
    queue->async([&] {
        std::optional<NSError> error;
        session->addInput(AVCaptureDeviceInput::make(
            AVCaptureDevice::defaultDevice(AVCaptureDevice::DeviceType::builtInWideAngleCamera,
                                           AVMediaType::video, Position::front),
            error));
        auto output = std::make_shared<AVCaptureVideoDataOutput>();
        output->setSampleBufferDelegate(recorder, recorder->queue);
        session->addOutput(output);
        session->startRunning();
    });
    runtime.runFor(0.4);  // the film lasts 0.1 s
    session->stopRunning();
    std::atomic<bool> drained{false};
    recorder->queue->async([&] { drained = true; });
    ASSERT_TRUE(runtime.runUntil([&] { return drained.load(); }, 10));

    ASSERT_FALSE(recorder->frames.empty());
    double origin = recorder->frames[0]->presentationTime();
    int previous = -1;
    for (const auto& frame : recorder->frames) {
        double offset = (frame->presentationTime() - origin) * 100;
        int number = int(std::lround(offset));
        EXPECT_NEAR(offset, number, 1e-4);
        EXPECT_GT(number, previous);
        EXPECT_NEAR(centreLevel(*frame->imageBuffer()), 20 * number + 30, 6);
        previous = number;
    }
    EXPECT_LE(previous, 9);
}

// A live input read on a thread of its own: each frame shows its latest picture.
TEST(WebcamFrameSourceTest, FramesShowTheLatestPictureOfALiveInput) {
    std::unique_ptr<WebcamFrameSource> live;
    try {
        live = std::make_unique<WebcamFrameSource>("testsrc=size=64x48:rate=30",
                                                   VideoInput::Options{}, "lavfi");
    } catch (const VideoInputError& error) {
        GTEST_SKIP() << error.what();  // an FFmpeg without its filter input
    }
    EXPECT_EQ(live->nativeDimensions(), (CMVideoDimensions{48, 64}));
    EXPECT_DOUBLE_EQ(live->frameRate(), 30);
    ASSERT_TRUE(live->waitForPicture(30));
    auto frame = live->sampleBuffer(kStart, {24, 32});
    ASSERT_TRUE(frame && frame->imageBuffer());
    EXPECT_EQ(frame->imageBuffer()->width(), 24);
    EXPECT_EQ(frame->presentationTime(), kStart);
    EXPECT_TRUE(live->frameTime(kStart, 3));
}

// A camera that opens, gives one picture and then never answers: a file read as one that grows
// (FFmpeg's "follow"), which holds one picture. Its source stops after the stall limit, or, without
// one, when it is destroyed, which must not wait for the read.
TEST(WebcamFrameSourceTest, ACameraThatStopsAnsweringStopsTheSource) {
    const fs::path file = fs::temp_directory_path() / ("lumora-stalled-" + UUID().uuidString);
    std::ofstream(file, std::ios::binary) << "YUV4MPEG2 W16 H16 F30:1 Ip A1:1 C420jpeg\nFRAME\n"
                                          << std::string(16 * 16 * 3 / 2, 'x');
    for (double stallLimit : {0.05, 0.0}) {
        SCOPED_TRACE(stallLimit);
        auto stalled = std::make_unique<WebcamFrameSource>(
            file.string(), VideoInput::Options{{"follow", "1"}}, "yuv4mpegpipe", stallLimit);
        ASSERT_TRUE(stalled->waitForPicture(30));
        if (stallLimit > 0) {
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (stalled->frameTime(kStart, 0) && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::yield();
            }
            EXPECT_FALSE(stalled->frameTime(kStart, 0)) << "the source stopped";
        }
        stalled.reset();
    }
    fs::remove(file);
}

// The head-turn recording (media/, fetched by scripts/setup) plays as a portrait front camera.
TEST_F(VideoFileFrameSourceTest, ARealRecordingPlays) {
    const fs::path path = fs::path(LUMORA_TEST_DATA_DIR) / "../../media/movie-hello.mp4";
    if (!fs::exists(path)) GTEST_SKIP() << "no " << path;
    auto source = std::make_shared<VideoFileFrameSource>(path.string());
    EXPECT_EQ(source->nativeDimensions(), (CMVideoDimensions{720, 1280}));
    EXPECT_GT(source->frameTimes().size(), 100u);
    EXPECT_NEAR(source->frameRate(), source->frameTimes().size() / source->duration(), 1e-9);
    film(source);
    auto recorder = addFrameOutput();
    session->startRunning();
    env.sim().runFor(0.5);
    ASSERT_GT(recorder->frames.size(), 10u);
    for (std::size_t i = 0; i < recorder->frames.size(); ++i) {
        EXPECT_NEAR(recorder->frames[i]->presentationTime(), kStart + source->frameTimes()[i],
                    1e-9);
    }
    const auto& frame = *recorder->frames.back()->imageBuffer();
    EXPECT_EQ(frame.width(), 720);
    EXPECT_EQ(frame.height(), 1280);
    // The last frame still decodes.
    EXPECT_TRUE(source->sampleBuffer(kStart + source->frameTimes().back(), {360, 640}));
}
