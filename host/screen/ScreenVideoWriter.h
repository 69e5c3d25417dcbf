#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
struct EncoderObjects;
struct ScreenPicture;
}  // namespace platform

namespace host {

// Writes pictures of the screen into an H.264 video in an MP4 file that common players and
// browsers play (4:2:0, the index at the front). The movie is written under a temporary name
// beside the file and renamed into place by finish(), so a partial video is never left under the
// name asked for. The same pictures give the same bytes. Not thread-safe: one thread at a time.
class ScreenVideoWriter {
  public:
    // Makes the temporary file; nothing, with `error` naming `path` and the system's reason, when
    // it cannot be made.
    static std::unique_ptr<ScreenVideoWriter> create(const std::string& path, std::string& error);
    // A writer dropped before finish() removes its temporary file.
    ~ScreenVideoWriter();
    ScreenVideoWriter(const ScreenVideoWriter&) = delete;
    ScreenVideoWriter& operator=(const ScreenVideoWriter&) = delete;

    // Adds the picture shown from `t` seconds on. The video starts with the first picture and
    // takes its size, rounded down to even numbers (4:2:0 needs them; an odd last column or row
    // is left out). A picture at or before the previous one's time is dropped; a smaller one than
    // the first is a failure. Once a write has failed, pictures are ignored and finish() reports
    // the failure.
    void append(const platform::ScreenPicture& picture, double t);
    // Completes the video and renames it into place; an error naming the file, or nothing. A
    // video without pictures is an error too (nothing is left).
    std::optional<std::string> finish();

    int pictureCount() const { return pictures_; }
    const std::string& path() const { return path_; }

  private:
    ScreenVideoWriter(std::string path, std::string temporary);

    bool open_(int width, int height);
    bool encode_(bool flush);
    // Records the first failure; always false.
    bool fail_(const std::string& what, int code = 0);

    const std::string path_;
    const std::string temporary_;
    std::unique_ptr<platform::EncoderObjects> codec_;
    std::optional<std::string> error_;
    int pictures_ = 0;
    double start_ = 0;
    long long lastPts_ = -1;
    std::map<long long, long long> durations_;  // of the pictures sent, by their time
    bool finished_ = false;
};

}  // namespace host
