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
#include "platform/CoreGraphics/PictureLimits.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

namespace platform {

class RegularFile;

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

    // What a reader takes of a file's pictures, whatever their header claims: no picture of
    // more than maxPixels is decoded; `refusal` is asked, before anything is decoded, about the
    // sizes of the video streams' headers, and its reason is thrown as a VideoInputError.
    using PictureLimits = platform::PictureLimits;

    // Opens `url`. `format` names FFmpeg's input format ("v4l2" ...), or is empty to find it from
    // the file; `options` go to that format (e.g. "video_size"). Throws VideoInputError naming
    // `url` when it cannot be opened, holds no video stream or its codec cannot be decoded. A
    // device is read without blocking, so that every wait for it can be interrupted; a wait of
    // more than `stallLimit` seconds (0: no limit) for the input gives up, as at its end.
    explicit VideoInput(const std::string& url, const std::string& format = "",
                        const Options& options = {}, double stallLimit = 0);
    // Reads the video of `file`, already open (`name` in errors; open it with RegularFile, which
    // refuses what is not a regular file: a FIFO or device may never answer): the file checked is
    // the file read, whatever its name is made to point at since. Throws VideoInputError naming
    // it when it is not of a format read here (kFileFormats; of kind unknownFormat when FFmpeg
    // knows its format not at all). FFmpeg reads that one file alone: a
    // format that opens other files or URLs (a playlist, an image sequence) is refused, and so is
    // every other file a demuxer asks for. Several inputs may read one file.
    static std::unique_ptr<VideoInput> openFile(std::shared_ptr<const RegularFile> file,
                                                const std::string& name,
                                                const PictureLimits& limits = {});
    // FFmpeg's input formats read from a file: containers of one file each.
    static constexpr const char* kFileFormats[] = {"mov", "matroska", "avi", "mpegts",
                                                   "yuv4mpegpipe"};
    // Those formats as messages name them.
    static constexpr const char* kFileFormatNames =
        "QuickTime or MP4, Matroska or WebM, AVI, MPEG-TS, YUV4MPEG";
    // A camera's film holds a video track, its sound and a few tracks of metadata; each track
    // costs its reading a decoder's look at it, so a film of more tracks is refused.
    static constexpr unsigned kMaxTracks = 16;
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

    // The next decoded frame; null at the end of the input (or, for a device, once reading
    // fails). A file's frame that cannot be decoded, or a file that ends before the frames its
    // header announces, throws VideoInputError naming the frame.
    AVFramePtr nextFrame();
    // The timestamp a decoded frame is shown at, or none.
    static std::int64_t timestamp(const AVFrame& frame);
    static constexpr std::int64_t kNoTimestamp = INT64_MIN;

    // Makes a read that waits for a device give up; callable from any thread.
    void interrupt() { interrupted_ = true; }

  private:
    // Opens `url`, or `file` when given, naming `name` in errors.
    VideoInput(const std::string& name, const std::string& url, const std::string& format,
               const Options& options, double stallLimit, const PictureLimits& limits = {},
               std::shared_ptr<const RegularFile> file = nullptr);
    // Gives FFmpeg file_ to read through io_, once its format is probed and found in
    // kFileFormats; nested opens are refused.
    const AVInputFormat* readFromFile_();
    static int readFile_(void* opaque, std::uint8_t* into, int count);
    static std::int64_t seekFile_(void* opaque, std::int64_t offset, int whence);
    // Finds the video stream and opens its decoder, within `limits`.
    void openDecoder_(const PictureLimits& limits);
    // Throws why the frame after framesDecoded_ cannot be decoded.
    [[noreturn]] void undecodable_(int result) const;
    // At a file's end: throws when reading failed or fewer frames came than its header announced.
    void refuseCut_() const;
    // Frees what FFmpeg holds for it.
    void release_();
    // FFmpeg asks it while it waits for the input, and so does a read of a device that has
    // nothing yet: whether to give up (interrupted, or waiting beyond the stall limit).
    static int interruptCallback_(void* opaque);
    // Finding a film's streams decodes pictures of each: the video stream its header names as
    // the best is the one read, and the others are left unread. -1, leaving all, when the header
    // names none (the streams come as the film is read) or the best is a cover picture.
    int chooseFromHeader_();
    // Throws when the film holds more than kMaxTracks streams.
    void refuseManyTracks_() const;
    // Throws the refusal of the first video stream whose size `limits` refuse.
    void refuseBeyond_(const PictureLimits& limits, const std::string& name) const;
    // Starts the stall limit's count for the next wait.
    void arm_();
    // Reads the next packet of the video stream into packet_; false at the end, or when reading
    // fails (readFault_ says why).
    bool readPacket_();

    const std::string name_;  // what errors name
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    std::shared_ptr<const RegularFile> file_;  // what a file's input reads
    AVIOContext* io_ = nullptr;
    std::int64_t position_ = 0;  // in file_
    long framesDecoded_ = 0, packetsRead_ = 0;
    int readFault_ = 0;  // FFmpeg's error that ended reading, other than the end
    std::atomic<bool> interrupted_{false};
    const double stallLimit_;
    std::atomic<std::int64_t> deadline_{INT64_MAX};  // steady clock, nanoseconds
};

}  // namespace platform
