/*
 * Tests the camera controller's movie recording against simulated hardware, with simulated time
 * advanced by run(). The CamCoreRecording fixture gives each test a fresh temporary folder, points
 * the controller's movie output there and removes the folder afterwards. Its start() presents the
 * controller with a chosen default camera, lets the session come up and clears the delegate, so
 * each test sees only the reports its own recording produces. Tests call startVideoRecording and
 * stopVideoRecording, then check the delegate's reports, the open background tasks, the torch or
 * screen light and the files in the folder. movieFrameCount opens finished movies with FFmpeg so
 * their length can be checked in frames.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "CamCoreFixture.h"
#include "lumora/CamCore/CamCoreButton.h"
#include "platform/Foundation/UUID.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIEventInjector.h"

using namespace platform;
using lumora::CamCoreViewController;
using lumora::CameraSelection;
using Reports = std::vector<std::string>;
using Lines = std::vector<std::string>;
using FlashMode = CamCoreViewController::FlashMode;
namespace fs = std::filesystem;

namespace {

// The number of frames of the movie file at `path` as FFmpeg reads it; -1 when it cannot.
int movieFrameCount(const std::string& path) {
    // avformat_open_input allocates the context itself when given a null pointer, and frees it on
    // failure, so a failed open returns -1 with nothing to close.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    int frames = -1;
    // frames stays -1 when the stream information cannot be read, which keeps an unreadable file
    // apart from a readable movie with 0 frames.
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        frames = 0;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            // The comparison adds 1 for each packet from a video stream and 0 for audio or other
            // packets, so only video packets are counted as frames.
            frames +=
                format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            // The packet is reused for every read, so its data is released before the next
            // av_read_frame fills it again.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    // Reached on every path after a successful open, whether or not the stream information was
    // found.
    avformat_close_input(&format);
    return frames;
}

// A recording controller (movie output instead of frames) writing into a folder of its own.
class CamCoreRecording : public lumora::testing::CamCoreFixture<> {
  protected:
    // The folder must exist before the controller writes movies into it; shouldRecordVideo
    // switches the output from frames to a movie file.
    CamCoreRecording() {
        fs::create_directories(folder);
        camera->outputFolder = folder.string();
        camera->shouldRecordVideo = true;
    }
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    ~CamCoreRecording() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The default camera is set before presenting so the session is configured with it; clearing
    // the delegate afterwards drops the "start" report of the session.
    void start(CameraSelection selection = CameraSelection::rear) {
        camera->defaultCamera = selection;
        host.present(camera);
        run(0.5);
        delegate->clear();
    }
    // Lists only the folder's direct entries, so the counts in the tests are of movie files this
    // fixture's controller created.
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
        return found;
    }
    std::shared_ptr<AVCaptureDevice> backCamera() {
        return AVCaptureDevice::defaultDevice(platform::AVMediaType::video);
    }

    // The UUID suffix gives each test its own folder, so no test sees another's movies.
    const fs::path folder = fs::temp_directory_path() / ("lumora-camcore-" + UUID().uuidString);
};

TEST_F(CamCoreRecording, RecordsAReadableMovieUnderAFreshName) {
    start();
    auto& application = UIApplication::shared();
    camera->startVideoRecording();
    // The start is queued on the session queue, so the flag only turns true once simulated time
    // runs.
    EXPECT_FALSE(camera->isVideoRecording) << "the start waits on the session queue";
    run(1);
    EXPECT_TRUE(camera->isVideoRecording);
    // A recording holds exactly one background task while it runs.
    EXPECT_EQ(application.openBackgroundTasks().size(), 1u);
    camera->stopVideoRecording();
    // The stop clears the flag at once, unlike the start.
    EXPECT_FALSE(camera->isVideoRecording);
    run(0.5);
    ASSERT_EQ(delegate->reports(), (Reports{"begin rear", "end rear", "movie"}));
    EXPECT_TRUE(application.openBackgroundTasks().empty());
    // After a finished recording the ID is reset to UIBackgroundTaskInvalid, which differs from
    // std::nullopt when no task was ever requested.
    EXPECT_EQ(camera->backgroundRecordingID.load(), UIBackgroundTaskInvalid);

    URL movie = delegate->movies().front();
    EXPECT_EQ(fs::path(movie.path()).parent_path(), folder);
    EXPECT_EQ(movie.pathExtension(), "mov");
    // The file name is an upper-case UUID followed by .mov, in the output folder.
    std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov");
    EXPECT_TRUE(std::regex_match(movie.lastPathComponent(), uuid)) << movie.lastPathComponent();
    int frames = movieFrameCount(movie.path());
    // A recording of one second at 30 frames a second should hold 30 frames; one frame either side
    // is allowed for where the start and stop fall.
    EXPECT_GE(frames, 29) << "one second at 30 frames a second";
    EXPECT_LE(frames, 31);

    camera->startVideoRecording();
    run(0.5);
    camera->stopVideoRecording();
    run(0.5);
    ASSERT_EQ(delegate->movies().size(), 2u);
    EXPECT_NE(delegate->movies()[1], movie) << "every recording has a file of its own";
    // Both recordings' files are in the folder: the second did not overwrite the first.
    EXPECT_EQ(files().size(), 2u);
    EXPECT_TRUE(printed.lines().empty());
}

// Each case pairs a camera and a flash mode with what must light: the torch for the rear camera, a
// white view over the screen for the front, and nothing unless the mode is on.
TEST_F(CamCoreRecording, FlashModeOnLightsTheTorchOrTheScreen) {
    struct Case {
        CameraSelection selection;
        FlashMode mode;
        bool torch;
        bool screen;
    };
    for (auto c : {Case{CameraSelection::rear, FlashMode::on, true, false},
                   Case{CameraSelection::rear, FlashMode::automatic, false, false},
                   Case{CameraSelection::front, FlashMode::on, false, true},
                   Case{CameraSelection::front, FlashMode::off, false, false}}) {
        SCOPED_TRACE(std::string(rawValue(c.selection)) + " " +
                     std::to_string(static_cast<int>(c.mode)));
        // Cleared per case so a view kept from the previous case is not taken for a new one.
        camera->flashView = nullptr;
        // Only the first case presents the controller, with its own camera as the default; later
        // cases switch the camera of the running controller.
        if (camera->currentCamera != c.selection) camera->switchCamera();
        if (!camera->isViewLoaded()) start(c.selection);
        run(0.5);
        camera->flashMode = c.mode;
        camera->startVideoRecording();
        // The torch is checked right after the call, before any time runs, so it is lit
        // synchronously.
        EXPECT_EQ(backCamera()->torchMode() == AVCaptureDevice::TorchMode::on, c.torch);
        auto light = camera->flashView;
        // The screen light, when made, covers the whole view at 0.85 alpha, white, on top of the
        // preview.
        ASSERT_EQ(light != nullptr, c.screen);
        if (light) {
            EXPECT_EQ(light->superview().get(), static_cast<UIView*>(camera->previewLayer.get()));
            EXPECT_EQ(light->frame(), camera->view()->frame());
            EXPECT_EQ(light->backgroundColor, UIColor::whiteColor());
            EXPECT_DOUBLE_EQ(light->alpha, 0.85);
        }
        run(0.5);
        auto connection = camera->movieFileOutput.load()->connection(platform::AVMediaType::video);
        // Only the front camera's movie connection is mirrored.
        EXPECT_EQ(connection->isVideoMirrored(), c.selection == CameraSelection::front);
        camera->stopVideoRecording();
        // The torch goes off synchronously with the stop.
        EXPECT_EQ(backCamera()->torchMode(), AVCaptureDevice::TorchMode::off);
        if (light) {
            // The light fades to alpha 0 at the stop, leaves its superview within 0.1 s, and stays
            // held in flashView.
            EXPECT_EQ(light->alpha, 0) << "fading";
            EXPECT_NE(light->superview(), nullptr);
            run(0.1);
            EXPECT_EQ(light->superview(), nullptr);
            EXPECT_EQ(camera->flashView, light) << "kept after the fade";
        }
        run(0.5);
    }
    // One movie per case, four in all.
    EXPECT_EQ(delegate->movies().size(), 4u);
}

TEST_F(CamCoreRecording, AStopBeforeTheQueuedStartCancelsIt) {
    start(CameraSelection::front);
    camera->flashMode = FlashMode::on;
    camera->startVideoRecording();
    auto light = camera->flashView;
    camera->stopVideoRecording();
    // A stop that comes before the queued start has run still fades the screen light.
    EXPECT_EQ(light->alpha, 0) << "the screen flash fades as for a stop";
    run(1);
    EXPECT_FALSE(camera->isVideoRecording);
    EXPECT_FALSE(camera->movieFileOutput.load()->isRecording());
    EXPECT_EQ(light->superview(), nullptr);
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_TRUE(UIApplication::shared().openBackgroundTasks().empty());
    // std::nullopt here shows no background task was ever requested, since the start never ran.
    EXPECT_EQ(camera->backgroundRecordingID.load(), std::nullopt);
    EXPECT_TRUE(files().empty());

    // A stop with nothing started or queued changes nothing; later starts work again.
    camera->stopVideoRecording();
    camera->startVideoRecording();
    run(0.5);
    // After the cancelled start and an empty stop, a new start records normally.
    EXPECT_TRUE(camera->isVideoRecording);
    EXPECT_EQ(delegate->reports(), Reports{"begin front"});
}

// Files take a while to finish here, so a recording may start before the previous file is done.
TEST_F(CamCoreRecording, EachRecordingsBackgroundTaskEndsWithItsOwnFile) {
    // Each file takes 0.2 s to finish, and each 0.3 s recording is followed at once by the next
    // start, so finishes overlap new starts.
    hardware.movieFileFinishDelay = 0.2;
    start();
    auto& application = UIApplication::shared();
    for (int round = 0; round < 10; ++round) {  // back to back
        camera->startVideoRecording();
        run(0.3);
        camera->stopVideoRecording();
    }
    run(1);
    EXPECT_EQ(delegate->movies().size(), 10u);
    EXPECT_TRUE(application.openBackgroundTasks().empty());
    EXPECT_EQ(camera->backgroundRecordingID.load(), UIBackgroundTaskInvalid);

    // The fixed seed makes the random mix of starts and stops, with pauses of 0 to 0.4 s, the same
    // on every run.
    std::mt19937 random(12);
    std::uniform_real_distribution<double> pause(0, 0.4);
    for (int step = 0; step < 60; ++step) {
        if (random() % 2) {
            camera->startVideoRecording();
        } else {
            camera->stopVideoRecording();
        }
        run(pause(random));
    }
    camera->stopVideoRecording();
    run(1);
    // Whatever the interleaving, no background task may stay open once all files have finished.
    EXPECT_GT(delegate->movies().size(), 15u);
    EXPECT_TRUE(application.openBackgroundTasks().empty());
}

TEST_F(CamCoreRecording, ASecondFrontStartLeavesNoLightOverThePreview) {
    start(CameraSelection::front);
    camera->flashMode = FlashMode::on;
    camera->startVideoRecording();
    run(0.5);
    camera->startVideoRecording();
    run(0.5);
    camera->stopVideoRecording();
    run(0.5);
    // A second start while the front screen light is up must leave no view over the preview after
    // the stop.
    EXPECT_TRUE(camera->previewLayer->subviews().empty());
}

TEST_F(CamCoreRecording, AStartWhileRecordingStopsThatRecording) {
    start();
    camera->startVideoRecording();
    run(0.5);
    camera->startVideoRecording();
    run(0.5);
    // A second start stops the movie output, yet the flag stays set, and only one file exists.
    EXPECT_FALSE(camera->movieFileOutput.load()->isRecording());
    EXPECT_TRUE(camera->isVideoRecording) << "only a stop clears it";
    EXPECT_EQ(delegate->reports(), (Reports{"begin rear", "movie"}));
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(CamCoreRecording, NothingStartsWithoutARunningSessionOrAnAcceptedOutput) {
    camera->flashMode = FlashMode::on;
    camera->startVideoRecording();
    // Before presentation the session is not running, so the start only prints this line.
    EXPECT_EQ(printed.lines(),
              Lines{"[CamCore]: Cannot start video recoding. Capture session is not running"});

    // The session refuses the movie output; the controller keeps it, but the start does nothing,
    // not even the torch.
    hardware.refusesMovieFileOutput = true;
    start();
    ASSERT_NE(camera->movieFileOutput.load(), nullptr) << "kept although the session refused it";
    camera->startVideoRecording();
    run(0.5);
    EXPECT_FALSE(camera->isVideoRecording);
    EXPECT_FALSE(camera->isCameraTorchOn) << "not even the flash";
    // With no output at all the start also does nothing and prints nothing more, so the count
    // stays at the one earlier line.
    camera->movieFileOutput = std::shared_ptr<AVCaptureMovieFileOutput>();
    camera->startVideoRecording();
    run(0.5);
    EXPECT_FALSE(camera->isVideoRecording);
    EXPECT_TRUE(delegate->reports().empty());
    EXPECT_EQ(printed.lines().size(), 1u);
}

TEST_F(CamCoreRecording, TheMovieTakesThePreviewOrientationOrPortrait) {
    start();
    auto preview = camera->getPreviewLayer();
    // The movie connection takes its orientation from the preview connection when recording
    // starts.
    preview->connection()->videoOrientation = AVCaptureVideoOrientation::landscapeLeft;
    camera->startVideoRecording();
    run(0.2);
    auto movie = camera->movieFileOutput.load()->connection(platform::AVMediaType::video);
    EXPECT_EQ(movie->videoOrientation, AVCaptureVideoOrientation::landscapeLeft);
    camera->stopVideoRecording();
    run(0.5);

    // Without a session the preview layer has no connection to read, and the same movie connection
    // falls back to portrait.
    camera->previewLayer->setSession(nullptr);  // no preview connection to read
    camera->startVideoRecording();
    run(0.2);
    EXPECT_EQ(movie->videoOrientation, AVCaptureVideoOrientation::portrait);
    EXPECT_TRUE(camera->isVideoRecording);
}

TEST_F(CamCoreRecording, AFileThatFailsIsReportedAsAFailureOnly) {
    // Without multitasking no background task is requested; the missing folder makes the movie
    // file fail.
    UIDevice::current().isMultitaskingSupported = false;
    camera->outputFolder = (folder / "missing").string();
    start();
    camera->startVideoRecording();
    run(0.5);
    // The failure replaces the "end rear" report: only "movie failed" follows the begin.
    EXPECT_EQ(delegate->reports(), (Reports{"begin rear", "movie failed"}));
    EXPECT_EQ(camera->backgroundRecordingID.load(), std::nullopt) << "no multitasking, no task";
    ASSERT_EQ(printed.lines().size(), 1u);
    EXPECT_TRUE(printed.lines()[0].starts_with("[CamCore]: Movie file finishing error: "))
        << printed.lines()[0];
}

TEST_F(CamCoreRecording, TheCaptureButtonTakesPhotosAndRecordsUpToTheMaximum) {
    start();
    auto button = std::make_shared<lumora::CamCoreButton>(CGRect{20, 700, 80, 80});
    camera->view()->addSubview(button);
    button->delegate = std::static_pointer_cast<lumora::CamCoreButtonDelegate>(camera);
    // It returns 0 here, before maximumVideoDuration is set.
    EXPECT_EQ(camera->setMaxiumVideoDuration(), 0);

    // A tap takes a photo instead of recording.
    ASSERT_TRUE(UIEventInjector::tap(button));
    run(0.5);
    EXPECT_EQ(delegate->reports(), Reports{"photo"});

    // Held for 3 s, limited to 1 s: the maximum stops the recording, the release finds none.
    camera->maximumVideoDuration = 1;
    delegate->clear();
    ASSERT_TRUE(UIEventInjector::longPress(button, 3));
    // Four seconds cover the three-second press plus the finishing of the file.
    run(4);
    EXPECT_EQ(delegate->reports(), (Reports{"begin rear", "end rear", "movie"}));
    // The one-second maximum shows in the file as 30 frames, plus or minus one.
    int frames = movieFrameCount(delegate->movies().front().path());
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
}

}  // namespace

TEST_F(CamCoreRecording, AButtonTakenAwayMidPressStillEndsItsRecording) {
    start();
    camera->maximumVideoDuration = 1;
    auto button = std::make_shared<lumora::CamCoreButton>(CGRect{20, 700, 80, 80});
    camera->view()->addSubview(button);
    button->delegate = std::static_pointer_cast<lumora::CamCoreButtonDelegate>(camera);
    ASSERT_TRUE(UIEventInjector::longPress(button, 3));
    // 0.7 s in, the press began 0.2 s ago and the recording is running.
    run(0.7);  // the press began at 0.5 s
    ASSERT_TRUE(camera->isVideoRecording);
    // The weak pointer tells whether anything still holds the button after the test drops its own
    // reference.
    std::weak_ptr<lumora::CamCoreButton> gone = button;
    button->removeFromSuperview();
    button.reset();
    run(4);
    EXPECT_FALSE(camera->isVideoRecording);
    EXPECT_EQ(delegate->reports(), (Reports{"begin rear", "end rear", "movie"}));
    // The recording still ends through the maximum, and the button is released once its timer has
    // fired.
    EXPECT_TRUE(gone.expired()) << "released once its timer has fired";
}
