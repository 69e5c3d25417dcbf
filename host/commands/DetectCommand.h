#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/CoreMedia/CMSampleBuffer.h"

namespace platform {
class LandmarkFaceDetector;
class RegularFile;
class SimulatedEnvironment;
}  // namespace platform

namespace host {

class ProgressLine;

// lumora-capture detect FILE...: what the landmark detector sees in photos (PNG, JPEG) and videos.
// Each face found is one JSON object a line on `out`, file by file and frame by frame: `file` (as
// given; bytes that are not UTF-8 replaced), `frame` (0 for a photo), `t` (seconds into a video),
// then the face as FaceReading shows it (positions in the picture's upright pixels). A file is
// read as a local regular file only (never a URL, FIFO or device), and only within a camera's
// picture limits, which are checked from its header before anything is decoded. Answers the exit
// status: 0, or 1 (bad input) when a file cannot be read, which is named on `errors` and skipped,
// when the detector's model cannot be loaded, or when `out` cannot be written (the files left are
// not read). `upsample` (1 to 4) enlarges each picture that many times before faces are looked
// for, so that faces that many times smaller are found, at about its square in time. `asCapture`
// reads each picture as the capture reads a film: a film through the capture's own video-file
// camera, each frame as the screen hands it to the detector (a photo laid on the camera's sensor
// the same way), so that every reading is the capture's, positions in the camera's frame. With a
// `progress` line (standard error on a terminal), the files done of all and the frames read are
// shown there.
class DetectCommand {
  public:
    static int run(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors,
                   int upsample = 1, bool asCapture = false, ProgressLine* progress = nullptr);

    // A photo file holds a picture of at most a camera's size: no more bytes than this.
    static constexpr std::uintmax_t kMaxPhotoBytes = std::uintmax_t(64) << 20;

  private:
    DetectCommand(std::shared_ptr<platform::LandmarkFaceDetector> detector,
                  platform::SimulatedEnvironment& environment, std::ostream& out, bool asCapture,
                  ProgressLine* progress, long files);
    // Prints the faces of `file`; why it cannot be read, or nothing.
    std::string detectIn_(const std::string& file);
    std::string readPhoto_(platform::RegularFile& photo);
    std::string readVideo_(const std::shared_ptr<const platform::RegularFile>& file);
    std::string filmAsCapture_(const std::shared_ptr<const platform::RegularFile>& file);
    // Prints the faces of one picture of the file being read: upright, or as the capture's
    // camera gives it.
    void show_(platform::CMSampleBufferRef frame, long number, double t);
    // Shows on the progress line, if any, how far the files have been read.
    void progress_();

    std::shared_ptr<platform::LandmarkFaceDetector> detector_;
    platform::SimulatedEnvironment& environment_;
    std::ostream& out_;
    std::string file_;  // the file being read
    bool asCapture_;
    ProgressLine* progressLine_;
    const long files_;
    long filesDone_ = 0;
    long framesRead_ = 0;
};

}  // namespace host
