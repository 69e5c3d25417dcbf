#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/BitmapTurn.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace platform {

// Frees an FFmpeg frame.
struct AVFrameDeleter {
    void operator()(AVFrame* frame) const;
};
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;

// The video stream of a file, or of a device read through one of libavdevice's input formats,
// decoded in order through FFmpeg. Not thread-safe, except interrupt().
class VideoInput {
  public:
    using Options = std::map<std::string, std::string>;

    // What a reader takes of a file's pictures, whatever their header claims.
    struct PictureLimits {
        // No picture of more pixels is decoded (0: no limit): the open throws, or nextFrame()
        // skips it.
        std::int64_t maxPixels;  // no initializer: `{}` (no limits) serves as a default argument
        // Why pictures of a video stream's size (its header's) are refused, or nothing; asked
        // before they are decoded. A refusal is thrown as a VideoInputError.
        std::function<std::optional<std::string>(int width, int height)> refusal;
    };

    // Opens `url`. `format` names FFmpeg's input format ("v4l2" ...), or is empty to find it from
    // the file; `options` go to that format (e.g. "video_size"). Throws VideoInputError naming
    // `url` when it cannot be opened, holds no video stream or its codec cannot be decoded. A
    // device is read without blocking, so that every wait for it can be interrupted; a wait of
    // more than `stallLimit` seconds (0: no limit) for the input gives up, as at its end.
    explicit VideoInput(const std::string& url, const std::string& format = "",
                        const Options& options = {}, double stallLimit = 0);
    // Opens the video file at `path`, a local file even when it reads like a URL; FFmpeg may
    // open no other protocol than files for it. Throws VideoInputError naming the path, also when
    // it is not a regular file: a FIFO or device may never answer, and is read twice by a scan.
    static std::unique_ptr<VideoInput> openFile(const std::string& path,
                                                const PictureLimits& limits = {});
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    int width() const;
    int height() const;
    // Frames per second the stream declares (average, else base rate); 0 when it declares none.
    double frameRate() const;
    // What turns the decoded pictures into the pictures the stream is meant to show (its display
    // matrix: a phone's recording is often stored on its side).
    BitmapTurn displayTurn() const;
    // Seconds from timestamp `from` to `timestamp` of the stream.
    double seconds(std::int64_t timestamp, std::int64_t from = 0) const;

    // Presentation times of the stream's frames, read from its packets without decoding them.
    struct Timing {
        std::int64_t start = 0;     // the first frame's timestamp
        std::vector<double> times;  // seconds from the first frame, increasing
        double end = 0;             // when the last frame ends
    };
    // Reads the whole input; afterwards nothing is left to decode.
    Timing readTiming();

    // The next decoded frame; null at the end of the input or once reading fails. Damaged
    // packets are skipped.
    AVFramePtr nextFrame();
    // The timestamp a decoded frame is shown at, or none.
    static std::int64_t timestamp(const AVFrame& frame);
    static constexpr std::int64_t kNoTimestamp = INT64_MIN;

    // Makes a read that waits for a device give up; callable from any thread.
    void interrupt() { interrupted_ = true; }

  private:
    // Opens `url`, naming `name` in errors.
    VideoInput(const std::string& name, const std::string& url, const std::string& format,
               const Options& options, double stallLimit, const PictureLimits& limits = {});
    // FFmpeg asks it while it waits for the input, and so does a read of a device that has
    // nothing yet: whether to give up (interrupted, or waiting beyond the stall limit).
    static int interruptCallback_(void* opaque);
    // Throws the refusal of the first video stream whose size `limits` refuse.
    void refuseBeyond_(const PictureLimits& limits, const std::string& name) const;
    // Starts the stall limit's count for the next wait.
    void arm_();
    // Reads the next packet of the video stream into packet_; false at the end.
    bool readPacket_();

    const std::string name_;  // what errors name
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    std::atomic<bool> interrupted_{false};
    const double stallLimit_;
    std::atomic<std::int64_t> deadline_{INT64_MAX};  // steady clock, nanoseconds
};

}  // namespace platform
