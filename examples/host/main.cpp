// A whole host of the capture library: it presents the capture screen asking for a smile and a
// turn to the left, gives the front camera scripted faces (or a video file, whose faces the
// landmark detector finds), runs until the screen reports, writes photo.png and crop.png into the
// current folder and prints the analytics record.
//
//   example-host [--realtime] [VIDEO]
//
// Exit status: 0 the photo was written, 3 the user closed the screen, 4 no report came within
// the time limit, 1 a failure.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lumora/LumoraApi.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/CameraInput/VideoFileFrameSource.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/Print.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/SyntheticFrameSource.h"
#include "platform/UIKit/UIWindow.h"

namespace {

using lumora::LivenessDetectionViewController;

// Writes the image as PNG under a fresh temporary name in the current folder, then renames it into
// place, so that a link planted under the name is replaced, never written through.
bool savePNG(const std::string& name, const platform::UIImage& image) {
    auto png = image.pngData();
    if (!png) return false;
    auto temporary = "." + name + "." + std::to_string(::getpid());
    int file =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return false;
    bool written = ::write(file, png->data(), png->size()) == ssize_t(png->size());
    written = ::close(file) == 0 && written;
    if (written && ::rename(temporary.c_str(), name.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// The host's side of the capture. The screen calls it on the main thread, after it has
// dismissed itself.
class CaptureHost : public lumora::LivenessDetectionViewControllerDelegate {
  public:
    enum class Outcome { none, saved, notSaved, aborted };
    Outcome outcome = Outcome::none;

    void livenessDetectionDidFinish(LivenessDetectionViewController& screen,
                                    std::shared_ptr<platform::UIImage> photo,
                                    std::shared_ptr<platform::UIImage> croppedPhoto) override {
        // The photo's bitmap is the camera's landscape picture: normalize() draws it upright.
        auto upright = photo->normalize();
        bool saved =
            upright && savePNG("photo.png", *upright) && savePNG("crop.png", *croppedPhoto);
        outcome = saved ? Outcome::saved : Outcome::notSaved;
        std::printf("%s\n", screen.analytics().description().c_str());
    }
    void livenessDetectionDidAbort(LivenessDetectionViewController& screen) override {
        outcome = Outcome::aborted;
        std::printf("%s\n", screen.analytics().description().c_str());
    }
    void livenessDetectionDidStartTest(LivenessDetectionViewController&,
                                       std::int64_t testIndex) override {
        std::fprintf(stderr, "test %lld started\n", static_cast<long long>(testIndex));
    }
};

// The face the front camera sees `t` seconds after the camera was set up, just before presenting.
// Positions are in the camera's own landscape 1280 × 720 picture, where a face upright in portrait
// has its eyes one above the other along y; the final photo needs the eyes at least 120 pixels
// apart and its crop (4 eye distances across the face, 5.3 along it) inside the picture.
platform::FaceDetector::Faces scriptedFaces(double t) {
    auto face = std::make_shared<platform::DetectedFace>();
    face->trackId = 1;
    face->landmarks = {{platform::LandmarkKind::leftEye, {640, 295}},
                       {platform::LandmarkKind::rightEye, {640, 425}}};
    face->boundingBox = platform::CGRect(445, 165, 390, 390);  // 3 eye distances, on the eyes
    face->leftEyeOpenLikelihood = face->rightEyeOpenLikelihood = 1;
    // Tests may advance 2 s after the first frame; a smile is held 1 s.
    if (t >= 3.5 && t < 5.5) face->smileLikelihood = 0.95;
    if (t >= 6.5 && t < 8) face->yaw = -40;  // turned to the left
    return {face};
}

// What the front camera films: the video file, read by the landmark detector, or pictures that
// carry the scripted faces for the recorded-faces detector. Null, with a message, on failure.
std::shared_ptr<platform::FrameSource> makeCamera(const std::optional<std::string>& video) {
    if (video) {
        auto film = std::make_shared<platform::VideoFileFrameSource>(*video);  // throws
        if (auto error = platform::LandmarkFaceDetector::install()) {
            std::fprintf(stderr, "%s\n", error->c_str());
            return nullptr;
        }
        return film;
    }
    auto camera = std::make_shared<platform::SyntheticFrameSource>();
    double start = platform::monotonicTime();
    camera->attachments = [start](double captureTime) {  // captureTime: the monotonic clock
        return platform::CMSampleBuffer::Attachments{
            {platform::kDetectedFacesAttachment, scriptedFaces(captureTime - start)}};
    };
    return camera;
}

int capture(platform::Runtime& runtime, const std::optional<std::string>& video) {
    auto camera = makeCamera(video);
    if (!camera) return 1;
    platform::SimulatedCameraHardware::current()
        .camera(platform::AVCaptureDevice::Position::front)
        ->frameSource = camera;

    // The application's own screen, from which it presents the capture screen.
    auto window = std::make_shared<platform::UIWindow>();
    auto root = std::make_shared<platform::UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    auto host = std::make_shared<CaptureHost>();
    auto screen = lumora::LumoraApi::getNewLivenessDetection(
        host,
        lumora::LivenessParameters(
            {lumora::LivenessChecks::smileDetection, lumora::LivenessChecks::headRotationLeft}),
        std::nullopt);
    // Presenting while a transition runs does nothing: present once the window is still.
    window->whenTransitionsEnd([&] { root->present(screen, true); });
    runtime.runUntil([&] { return host->outcome != CaptureHost::Outcome::none; }, 60);  // seconds

    // The screen dismisses itself before it reports; without a report the host dismisses it.
    // Then the detector's answers in flight arrive before the platform goes away.
    runtime.runUntil([&] { return !window->isTransitioning(); }, 1);
    if (root->presentedViewController()) root->dismiss(false);
    runtime.runUntilIdle();
    runtime.shutdown();

    switch (host->outcome) {
        case CaptureHost::Outcome::saved:
            return 0;
        case CaptureHost::Outcome::aborted:
            return 3;
        case CaptureHost::Outcome::none:
            std::printf("%s\n", screen->analytics().description().c_str());  // EXECUTING
            return 4;
        case CaptureHost::Outcome::notSaved:
            break;
    }
    std::fprintf(stderr, "the photo could not be written\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool realtime = argc > 1 && std::string_view(argv[1]) == "--realtime";
    std::optional<std::string> video;
    if (argc > 1 + realtime) video = argv[1 + realtime];

    // The library's own lines go to standard output unless a sink takes them.
    platform::setPrintSink([](std::string_view line) {
        std::fprintf(stderr, "lumora: %.*s\n", int(line.size()), line.data());
    });
    // Virtual time by default: the capture runs as fast as the machine allows.
    std::unique_ptr<platform::Environment> environment;
    if (realtime) {
        environment =
            std::make_unique<platform::Environment>(std::make_unique<platform::RealRuntime>());
    } else {
        environment = std::make_unique<platform::SimulatedEnvironment>();
    }
    try {
        return capture(environment->runtime(), video);
    } catch (const std::exception& error) {  // a video file that cannot be read
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
