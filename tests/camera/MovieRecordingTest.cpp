/*
 * Tests of the movie file output. Frames captured between startRecording and stopRecording go to a
 * file that FFmpeg then opens, counts, times and decodes, and the tests expect one FinishLog
 * report for each start, whether refused or not. readMovie fills a MovieInfo from a file with a
 * single video stream: displayRotation supplies the orientation, and decodedPixels supplies the
 * first frame's colours at kProbes, which channelDistance compares with what the synthetic source
 * drew. The MovieRecording fixture attaches a 64 × 48, 10 fps front camera and the movie output
 * without starting the session. Each test writes into its own ScratchFolder, which is removed when
 * the fixture is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "CaptureFixture.h"
#include "platform/AVFoundation/AVCaptureMovieFileOutput.h"
#include "platform/AVFoundation/MovieFileWriter.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Foundation/UUID.h"
#include "platform/Simulation/SyntheticFrameSource.h"

using namespace platform;
using lumora::testing::CaptureFixture;
namespace fs = std::filesystem;

namespace {

using Position = AVCaptureDevice::Position;

// Points of the first frame whose colours are compared.
const std::vector<std::pair<int, int>> kProbes{{0, 0}, {63, 0}, {0, 47}, {63, 47}};

// What a movie file holds, as FFmpeg reads it back.
struct MovieInfo {
    std::string codec;
    int width = 0;
    int height = 0;
    // Counts every packet read from the stream.
    int frames = 0;
    double seconds = 0;   // from the first frame's start to the last one's end
    double rotation = 0;  // anticlockwise degrees of the display matrix; 0 without one
    std::vector<std::uint32_t> firstPixels;  // BGRA of the first frame at kProbes
};

// Reads the display-matrix side data, from the coded parameters on newer libavcodec and from the
// stream on older versions, and converts it to degrees.
double displayRotation(const AVStream& stream) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
    const AVPacketSideData* data =
        av_packet_side_data_get(stream.codecpar->coded_side_data,
                                stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const auto* matrix = data ? reinterpret_cast<const std::int32_t*>(data->data) : nullptr;
#else
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
#endif
    // A portrait recording reads back as -90 here.
    return matrix ? av_display_rotation_get(matrix) : 0;
}

// Decodes one JPEG packet and gives its pixels at `points` as BGRA.
std::vector<std::uint32_t> decodedPixels(const AVCodecParameters& parameters, AVPacket* packet,
                                         const std::vector<std::pair<int, int>>& points) {
    av_log_set_level(AV_LOG_ERROR);  // the decoder's full-range format draws a warning
    // Each call builds and frees its own decoder context, so calls are independent.
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, &parameters);
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint32_t> pixels;
    // If any step fails, the result stays empty, which the size check on firstPixels catches.
    if (avcodec_open2(context, decoder, nullptr) == 0 &&
        avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0) {
        // Same size in and out with point sampling: only the format changes, so probe coordinates
        // map one to one.
        SwsContext* scaler =
            sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> bgra(size_t(frame->width) * frame->height * 4);
        std::uint8_t* out[4] = {bgra.data()};
        // The output is tightly packed, four bytes per pixel, in one plane.
        int stride[4] = {frame->width * 4};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, out, stride);
        sws_freeContext(scaler);
        for (auto [x, y] : points) {
            // For example, probe (63, 47) in a 64-wide frame starts at byte (47 × 64 + 63) × 4 =
            // 12284.
            const std::uint8_t* p = &bgra[(size_t(y) * frame->width + x) * 4];
            // Blue goes in the lowest byte, the same packing the source's pixel() is compared in.
            pixels.push_back(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        }
    }
    // Frees on both the success and the failure path.
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pixels;
}

// Gives nullopt when the file cannot be opened, or when it does not hold exactly one video stream.
std::optional<MovieInfo> readMovie(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<MovieInfo> info;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1 &&
        format->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        const AVStream& stream = *format->streams[0];
        info.emplace();
        info->codec = avcodec_get_name(stream.codecpar->codec_id);
        info->width = stream.codecpar->width;
        info->height = stream.codecpar->height;
        info->rotation = displayRotation(stream);
        AVPacket* packet = av_packet_alloc();
        std::int64_t end = 0;
        while (av_read_frame(format, packet) >= 0) {
            // Only the first packet is decoded; the post-increment still counts it.
            if (info->frames++ == 0) {
                info->firstPixels = decodedPixels(*stream.codecpar, packet, kProbes);
            }
            // The end is kept in the stream's time base; with the first frame at 0 and five frames
            // of 0.1 s, it converts to 0.5 s.
            end = std::max(end, packet->pts + packet->duration);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        info->seconds = double(end) * av_q2d(stream.time_base);
    }
    // The input is closed on both paths.
    avformat_close_input(&format);
    return info;
}

// Each report of a finished (or failed) recording.
class FinishLog : public AVCaptureFileOutputRecordingDelegate {
  public:
    // Copies the callback's arguments, keeping only the number of connections.
    struct Report {
        std::shared_ptr<AVCaptureOutput> output;
        std::string path;
        size_t connections;
        std::optional<NSError> error;
    };

    void fileOutput(const std::shared_ptr<AVCaptureOutput>& output, const URL& outputFileURL,
                    const std::vector<std::shared_ptr<AVCaptureConnection>>& connections,
                    const std::optional<NSError>& error) override {
        // The real-time test's callback may come on another thread while the main thread reads
        // reports under the same mutex. count lets the main thread poll without the lock.
        std::lock_guard lock(mutex);
        reports.push_back({output, outputFileURL.path(), connections.size(), error});
        ++count;
    }

    std::mutex mutex;
    std::vector<Report> reports;
    std::atomic<int> count{0};
};

// A folder of its own for each test's movies.
struct ScratchFolder {
    // path is initialised before this body runs, so the folder exists from the start.
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        // Removal failures are swallowed so the destructor cannot throw.
        fs::remove_all(path, ignored);
    }
    URL file(const std::string& name) const { return URL::fileURLWithPath(path / name); }

    // A UUID keeps each fixture's folder apart from every other.
    const fs::path path = fs::temp_directory_path() / ("lumora-movies-" + UUID().uuidString);
};

// A running front camera of 64 × 48 at 10 frames a second, with a movie output.
class MovieRecording : public CaptureFixture {
  protected:
    void SetUp() override {
        // The fixture's source becomes the front camera's frames before that camera is added. The
        // session is left stopped for each test to start.
        hardware.camera(Position::front)->frameSource = source;
        addCamera(Position::front);
        session->addOutput(movie);
    }

    std::shared_ptr<SyntheticFrameSource> source =
        std::make_shared<SyntheticFrameSource>(CMVideoDimensions{64, 48}, 10);
    std::shared_ptr<AVCaptureMovieFileOutput> movie = std::make_shared<AVCaptureMovieFileOutput>();
    std::shared_ptr<FinishLog> log = std::make_shared<FinishLog>();
    ScratchFolder folder;
};

// Gives the largest difference of any byte: 0xFF102030 against 0xFF0F2A30 differs by 0, 10, 1 and
// 0, giving 10.
int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    return worst;
}

}  // namespace

TEST_F(MovieRecording, FramesBetweenStartAndStopBecomeAReadableMovie) {
    session->startRunning();
    env.sim().runFor(0.25);  // frames at 0, 0.1 and 0.2 s are not recorded
    // Setting the orientation on the video connection before recording makes the file carry a -90
    // degree rotation.
    movie->connection(platform::AVMediaType::video)->videoOrientation =
        AVCaptureVideoOrientation::portrait;
    URL url = folder.file("take.mov");
    movie->startRecording(url, log);
    EXPECT_TRUE(movie->isRecording());
    env.sim().runFor(0.5);  // frames at 0.3 … 0.7 s
    movie->stopRecording();
    EXPECT_FALSE(movie->isRecording());
    // The extra second lets the writer finish and the report arrive.
    env.sim().runFor(1);

    ASSERT_EQ(log->reports.size(), 1u);
    const auto& report = log->reports[0];
    EXPECT_EQ(report.output, movie);
    EXPECT_EQ(report.path, url.path());
    EXPECT_EQ(report.connections, 1u);
    EXPECT_FALSE(report.error) << report.error->localizedDescription();

    auto info = readMovie(url.path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "mjpeg");
    EXPECT_EQ(info->frames, 5);
    EXPECT_EQ(info->width, 64);
    EXPECT_EQ(info->height, 48);
    EXPECT_NEAR(info->seconds, 0.5, 1e-3) << "five frames of 0.1 s";
    EXPECT_EQ(info->rotation, -90) << "portrait: shown turned a quarter clockwise";
    ASSERT_EQ(info->firstPixels.size(), kProbes.size());
    for (size_t k = 0; k < kProbes.size(); ++k) {
        auto [x, y] = kProbes[k];
        std::uint32_t expected = source->pixel(0, {64, 48}, x, y);
        // A per-channel tolerance of 12 allows for JPEG loss.
        EXPECT_LE(channelDistance(info->firstPixels[k], expected), 12)
            << x << "," << y << ": " << std::hex << info->firstPixels[k] << " vs " << expected;
    }
}

TEST_F(MovieRecording, SessionStopEndsTheRecordingAndSizeChangesAreScaled) {
    // Replaces the fixture's source after SetUp; the hardware must be pointed at it again.
    source = std::make_shared<SyntheticFrameSource>(CMVideoDimensions{640, 480}, 10);
    hardware.camera(Position::front)->frameSource = source;
    session->setSessionPreset(AVCaptureSession::Preset::vga640x480);
    session->startRunning();
    URL url = folder.file("cut.mov");
    movie->startRecording(url, log);
    env.sim().runFor(0.15);  // 0 and 0.1 s at 640 × 480
    // The file keeps its first size of 640 × 480; frames at the new size are scaled to it.
    session->setSessionPreset(AVCaptureSession::Preset::cif352x288);
    env.sim().runFor(0.15);  // 0.15 and 0.25 s at 352 × 288
    // Stopping the session ends the recording at once, as the next check shows.
    session->stopRunning();
    EXPECT_FALSE(movie->isRecording());
    env.sim().runFor(1);

    ASSERT_EQ(log->reports.size(), 1u);
    EXPECT_FALSE(log->reports[0].error);
    auto info = readMovie(url.path());
    ASSERT_TRUE(info);
    // Four frames: two at each size.
    EXPECT_EQ(info->frames, 4);
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 480);
    EXPECT_EQ(info->rotation, 0) << "the sensor's own orientation needs no turn";
}

TEST_F(MovieRecording, RecordingsThatCannotRunAreReportedAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::function<URL()> prepare;  // the URL to record to
        long code;
    };
    const std::vector<Case> cases{
        {"stopped before any frame",
         [this] {
             // The session runs, but start and stop follow with no time passing, so no frame is
             // captured.
             session->startRunning();
             return folder.file("empty.mov");
         },
         MovieFileWriter::kErrorNoDataCaptured},
        {"session not running", [this] { return folder.file("idle.mov"); },
         AVCaptureMovieFileOutput::kErrorSessionNotRunning},
        {"folder missing",
         [this] {
             session->startRunning();
             return URL::fileURLWithPath(folder.path / "missing" / "take.mov");
         },
         MovieFileWriter::kErrorUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a stopped session, and prepare decides whether to run it.
        session->stopRunning();
        log->reports.clear();
        URL url = c.prepare();
        movie->startRecording(url, log);
        movie->stopRecording();
        env.sim().runFor(1);
        ASSERT_EQ(log->reports.size(), 1u);
        ASSERT_TRUE(log->reports[0].error);
        EXPECT_EQ(log->reports[0].error->code, c.code);
        EXPECT_EQ(log->reports[0].path, url.path());
        // No case leaves a file behind.
        EXPECT_FALSE(fs::exists(url.path()));
    }
}

TEST_F(MovieRecording, AStartNeverDisturbsAnotherFileOrRecording) {
    session->startRunning();
    movie->stopRecording();  // nothing to stop
    env.sim().runFor(0.05);
    EXPECT_TRUE(log->reports.empty());

    URL existing = folder.file("existing.mov");
    std::ofstream(existing.path()) << "keep";
    // An existing file is refused, its content is kept, and no recording starts.
    movie->startRecording(existing, log);
    EXPECT_FALSE(movie->isRecording());
    URL first = folder.file("first.mov");
    movie->startRecording(first, log);
    // A start during a recording is refused with its own report and leaves the first recording
    // running.
    movie->startRecording(folder.file("second.mov"), log);
    EXPECT_TRUE(movie->isRecording()) << "the first recording goes on";
    // Recording starts at 0.05 s, so this run takes the frames at 0.1 and 0.2 s, the two the file
    // holds.
    env.sim().runFor(0.2);
    movie->stopRecording();
    env.sim().runFor(1);

    // Reports arrive in order: the existing-file refusal, the second start's refusal, then the
    // first recording when it stops.
    ASSERT_EQ(log->reports.size(), 3u);
    EXPECT_EQ(log->reports[0].error->code, MovieFileWriter::kErrorFileAlreadyExists);
    EXPECT_EQ(log->reports[1].path, folder.file("second.mov").path());
    ASSERT_TRUE(log->reports[1].error);
    EXPECT_EQ(log->reports[2].path, first.path());
    EXPECT_FALSE(log->reports[2].error);
    std::string kept;
    std::ifstream(existing.path()) >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(fs::exists(folder.file("second.mov").path()));
    EXPECT_EQ(readMovie(first.path())->frames, 2);
}

TEST(MovieRecordingInRealTime, RecordsOnTheCaptureThreadAndStopsFromTheMainThread) {
    Environment env(std::make_unique<RealRuntime>());
    auto& runtime = env.runtime();
    // 100 frames a second, so the 0.1 s window normally brings several frames.
    SimulatedCameraHardware::current().camera(Position::front)->frameSource =
        std::make_shared<SyntheticFrameSource>(CMVideoDimensions{64, 48}, 100);
    auto session = std::make_shared<AVCaptureSession>();
    auto movie = std::make_shared<AVCaptureMovieFileOutput>();
    auto log = std::make_shared<FinishLog>();
    ScratchFolder folder;
    URL url = folder.file("live.mov");
    std::atomic<bool> started{false};
    auto sessionQueue = DispatchQueue::make("session queue");
    // Setup, start and recording all happen on the session queue; started tells the main thread
    // when they are done.
    sessionQueue->async([&] {
        std::optional<NSError> error;
        session->addInput(AVCaptureDeviceInput::make(
            AVCaptureDevice::defaultDevice(AVCaptureDevice::DeviceType::builtInWideAngleCamera,
                                           platform::AVMediaType::video, Position::front),
            error));
        session->addOutput(movie);
        session->startRunning();
        movie->startRecording(url, log);
        started = true;
    });
    ASSERT_TRUE(runtime.runUntil([&] { return started.load(); }, 10));
    runtime.runFor(0.1);
    // Stopped from the main thread while frames still arrive on the capture side.
    movie->stopRecording();
    // count is polled without the lock; the reports are read under it afterwards.
    ASSERT_TRUE(runtime.runUntil([&] { return log->count > 0; }, 10));
    session->stopRunning();

    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->reports.size(), 1u);
    // The wall clock decides how many frames came; a recording without any is reported as such.
    if (log->reports[0].error) {
        EXPECT_EQ(log->reports[0].error->code, MovieFileWriter::kErrorNoDataCaptured);
    } else {
        auto info = readMovie(url.path());
        ASSERT_TRUE(info);
        EXPECT_GE(info->frames, 1);
    }
}
