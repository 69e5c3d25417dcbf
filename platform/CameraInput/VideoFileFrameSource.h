#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AVFoundation/FrameSource.h"
#include "platform/CameraInput/VideoFrameConverter.h"
#include "platform/CameraInput/VideoInput.h"
#include "platform/CameraInput/VideoInputError.h"

namespace platform {

class RegularFile;

// A camera that films a video file, through FFmpeg: a person filmed upright in the file is seen
// as the front camera of a phone held upright sees the person (frames that stand upright at
// VideoFrameConverter::kFrontCameraInPortrait, as the mirror image of the film). Its film starts
// when a session first asks for a frame: the file's first frame is shown then and every later one
// at its own timestamp after it, on that one clock for every session (a session started again goes
// on where the film is by then). After the file's last frame there are no more, nor after a frame
// that cannot be decoded or is beyond the limits, or the file's cut: that ends the film early,
// and reportFault hears why. The file is opened once: every read of it, from its start again
// too, reads that file, whatever its name points at since. Frames are decoded once, in order, as
// sessions ask for them; a frame taken again at the same size is not converted again.
// Thread-safe.
class VideoFileFrameSource : public FrameSource {
  public:
    // Opens and checks the file: throws VideoInputError naming it when it cannot be read or
    // holds no video that decodes. `nativeDimensions`: the camera's own frame size (what the high
    // preset delivers); by default the file's picture, laid on the sensor. Pictures of another
    // proportion fill the frame and are cut around their centre.
    // `accept` is asked, before any picture is decoded, about the film's picture size (from its
    // header; at once, with a frame rate of 0, then with its average frame rate), and about the
    // size of every frame decoded: a reason it gives refuses the file, or ends the film there.
    using FilmCheck =
        std::function<std::optional<std::string>(int width, int height, double frameRate)>;
    explicit VideoFileFrameSource(std::string path,
                                  std::optional<CMVideoDimensions> nativeDimensions = {},
                                  const FilmCheck& accept = {});
    // The same for `file`, opened already (and named `path`).
    VideoFileFrameSource(std::shared_ptr<const RegularFile> file, std::string path,
                         std::optional<CMVideoDimensions> nativeDimensions = {},
                         const FilmCheck& accept = {});

    double frameRate() const override { return frameRate_; }
    CMVideoDimensions nativeDimensions() const override { return nativeDimensions_; }
    std::optional<double> frameTime(double sessionStart, long index) override;
    CMSampleBufferRef sampleBuffer(double captureTime, CMVideoDimensions dimensions) override;

    // When the file's frames are shown, in seconds from its first, and when the last one ends.
    const std::vector<double>& frameTimes() const { return timing_.times; }
    double duration() const { return timing_.end; }

    // How many frames the cameras have taken.
    std::atomic<long> framesTaken{0};

    // Hears, once, why the film ended before its end; standard error by default. Set it before
    // frames are taken.
    std::function<void(const std::string&)> reportFault;

    // No picture of more pixels is decoded, whatever the file claims.
    static constexpr std::int64_t kMaxPixels = std::int64_t(8192) * 8192;

  private:
    // Ends the film for unreadable_, telling reportFault.
    void endLocked_();
    // When the file's frame `number` is due, in seconds from its first.
    double dueLocked_(long number) const;
    // The instant the film starts, fixed by the first call.
    double originLocked_(double now);
    // The decoded frame shown `seconds` into the film (decoding on, or again from the start).
    const AVFrame* frameAtLocked_(double seconds);
    // Opens the file for decoding from its first frame.
    void openLocked_();
    // The next decoded frame becomes the current one.
    void advanceLocked_();
    void decodeNextLocked_();

    const std::string path_;
    const std::shared_ptr<const RegularFile> file_;
    VideoInput::PictureLimits limits_;
    VideoInput::Timing timing_;
    CMVideoDimensions nativeDimensions_{};
    double frameRate_ = 0;

    std::mutex mutex_;
    std::optional<double> origin_;
    std::unique_ptr<VideoFrameConverter> converter_;
    std::unique_ptr<VideoInput> input_;
    // The frame shown now (number currentNumber_ of the file) and the one after it.
    AVFramePtr current_, next_;
    double currentTime_ = 0, nextTime_ = 0;
    long currentNumber_ = -1;
    // Why the frame after the current one cannot be read, and whether the film has ended early
    // for it (when reportFault heard it).
    std::optional<VideoInputError> unreadable_;
    bool ended_ = false;
};

}  // namespace platform
