/*
 * Reads a camera device on a thread of its own and hands sessions its latest picture. The
 * constructor first checks a V4L2 path, then opens the VideoInput, takes its frame rate and sizes,
 * and starts the reader last. The reader publishes each decoded frame under mutex_ and wakes
 * waiters through pictureArrived_. frameTime, sampleBuffer and waitForPicture read that shared
 * state under the same lock. The destructor sets closing_, interrupts a waiting read and joins the
 * thread before any member is destroyed.
 */
#include "platform/CameraInput/WebcamFrameSource.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/CameraInput/VideoInputError.h"

namespace platform {

namespace {

// Linux gives every video4linux device (/dev/video*) this major number.
constexpr unsigned kVideoDeviceMajor = 81;

// V4L2 asks whatever it opens a camera's questions, which a path that is no camera device cannot
// answer ("Inappropriate ioctl for device", "No such file or directory"): what the path names is
// the reason.
const std::string& checkedDevice(const std::string& device, const std::string& inputFormat) {
    // Only V4L2 paths are checked; any other input format gets the path unchanged.
    if (inputFormat != "v4l2") return device;
    if (auto fault = WebcamFrameSource::deviceFault(device)) {
        throw VideoInputError::plain(*fault);
    }
    return device;
}

}  // namespace

std::optional<std::string> WebcamFrameSource::deviceFault(const std::string& device) {
    struct stat status {};
    const auto shown = VideoInputError::shown(device);
    if (::stat(device.c_str(), &status) != 0) {
        // Any other stat failure, such as a denied permission, reports nothing here, so the open
        // that follows names its own reason.
        if (errno == ENOENT || errno == ENOTDIR) return "no camera found at " + shown;
        return std::nullopt;  // opening it names the reason
    }
    // A character device with the video major number may be a camera, so nothing is reported;
    // whether it films is left to the open.
    if (S_ISCHR(status.st_mode) && major(status.st_rdev) == kVideoDeviceMajor) return std::nullopt;
    // Tested in this order: folder, regular file, then anything else, such as a FIFO or a
    // character device of another major number.
    return shown + (S_ISDIR(status.st_mode)   ? " is a folder, not a camera device"
                    : S_ISREG(status.st_mode) ? " is a regular file, not a camera device"
                                              : " is not a camera device");
}

WebcamFrameSource::WebcamFrameSource(const std::string& device, const VideoInput::Options& options,
                                     const std::string& inputFormat, double stallLimit)
    : input_(std::make_unique<VideoInput>(checkedDevice(device, inputFormat), inputFormat, options,
                                          stallLimit)) {
    // A stream that declares no rate returns 0 and keeps the default of 30.
    if (double rate = input_->frameRate(); rate > 0) frameRate_ = rate;
    converter_ = std::make_unique<VideoFrameConverter>(
        VideoFrameConverter::frontCameraTurn(input_->displayTurn()));
    nativeDimensions_ = converter_->sensorDimensions(input_->width(), input_->height());
    reader_ = std::thread([this] { read_(); });
}

WebcamFrameSource::~WebcamFrameSource() {
    // closing_ is set before the interrupt, so once the interrupted nextFrame returns, the loop
    // ends instead of reading again.
    closing_ = true;
    input_->interrupt();
    reader_.join();
}

void WebcamFrameSource::read_() {
    while (!closing_) {
        // The read waits outside the lock, so sampleBuffer and waitForPicture are never blocked by
        // a device that is slow to answer.
        AVFramePtr picture = input_->nextFrame();
        std::lock_guard lock(mutex_);
        // A null frame means the end, a read failure or a stall. Dropping latest_ makes
        // sampleBuffer return null and waitForPicture return false from then on.
        if (!picture) {
            stopped_ = true;
            latest_.reset();
            pictureArrived_.notify_all();
            return;
        }
        latest_ = std::move(picture);
        // The count starts at -1, so the first picture is numbered 0; the converter gets it
        // together with the frame.
        ++pictureNumber_;
        pictureArrived_.notify_all();
    }
}

bool WebcamFrameSource::waitForPicture(double seconds) {
    std::unique_lock lock(mutex_);
    pictureArrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [this] { return latest_ || stopped_; });
    // The wait also ends on timeout. The result comes from latest_, so a device that stopped after
    // giving pictures still answers false.
    return latest_ != nullptr;
}

std::optional<double> WebcamFrameSource::frameTime(double sessionStart, long index) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return std::nullopt;
    }
    return FrameSource::frameTime(sessionStart, index);
}

CMSampleBufferRef WebcamFrameSource::sampleBuffer(double captureTime,
                                                  CMVideoDimensions dimensions) {
    std::lock_guard lock(mutex_);
    if (!latest_) return nullptr;
    // The conversion runs under the lock, so the reader cannot replace latest_ in the middle of
    // it. framesTaken counts only frames that converted.
    auto pixels = converter_->convert(*latest_, pictureNumber_, dimensions);
    if (!pixels) return nullptr;
    ++framesTaken;
    return CMSampleBuffer::make(std::move(pixels), captureTime);
}

}  // namespace platform
