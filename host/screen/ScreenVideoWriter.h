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
// browsers play (4:2:0, the index at the front). The path is a local file's, never a URL. The
// movie is written through a temporary file made afresh beside it (never a link or a file that
// was there) and renamed into place by finish(), so a partial video is never left under the name
// asked for; the temporary files of killed runs are removed when the next video of that name is
// made. A device, FIFO or socket under the name is refused, never replaced. The same pictures give
// the same bytes. Not thread-safe: one thread at a time.
class ScreenVideoWriter {
  public:
    // Makes the temporary file; nothing, with `error` naming `path` and the reason, when it cannot
    // be made or `path` names something other than a regular file.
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

    // The start of the names of the temporary files of a video at `path`, in its folder: a
    // digest of the file's name, so that any name a file may have leaves room for the rest.
    static std::string temporaryPrefix(const std::string& path);

    int pictureCount() const { return pictures_; }
    const std::string& path() const { return path_; }

  private:
    // Removes the temporary files beside `path` that writers of it which are gone left behind;
    // its folder is locked.
    static void removeStale_(const std::string& path);
    ScreenVideoWriter(std::string path, std::string temporary, int file);

    bool open_(int width, int height);
    bool encode_(bool flush);
    // Whether the temporary name still names the file being written.
    bool stillNamed_() const;
    // Flushes and closes the MP4's output; false when the file could not be written.
    bool closeOutput_();
    // Records the first failure; always false.
    bool fail_(const std::string& what, int code = 0);

    const std::string path_;
    const std::string temporary_;
    int file_;  // the temporary file, locked while this writer lives
    std::unique_ptr<platform::EncoderObjects> codec_;
    std::optional<std::string> error_;
    int pictures_ = 0;
    double start_ = 0;
    long long lastPts_ = -1;
    std::map<long long, long long> durations_;  // of the pictures sent, by their time
    bool finished_ = false;
};

}  // namespace host
