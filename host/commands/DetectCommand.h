#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace host {

// lumora-capture detect FILE...: what the landmark detector sees in photos (PNG, JPEG) and videos.
// Each face found is one JSON object a line on `out`, file by file and frame by frame: `file` (as
// given), `frame` (0 for a photo), `t` (seconds into a video), `trackId` (from 1 in each file),
// `box` [x, y, width, height], `leftEye` and `rightEye` [x, y] (the person's own) in the
// picture's upright pixels, `yaw`, `roll` (degrees), `smile`, `leftEyeOpen`, `rightEyeOpen`.
// `upsample` (1 to 4) enlarges each picture that many times before faces are looked for, so that
// faces that many times smaller are found, at about its square in time.
// Answers the exit status: 0, or 1 (bad input) when a file cannot be read, which is named on
// `errors` and skipped, or when the detector's model cannot be loaded.
class DetectCommand {
  public:
    static int run(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors,
                   int upsample = 1);
};

}  // namespace host
