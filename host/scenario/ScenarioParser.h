#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/scenario/Scenario.h"

namespace host {

// A parsed scenario, or the one message that says where and why the text was rejected.
struct ScenarioParseResult {
    std::optional<Scenario> scenario;
    std::string error;  // "timeline[2].faces[0].leftEye: expected [x, y]"; empty on success

    explicit operator bool() const { return scenario.has_value(); }
};

// Reads scenario files. Anything that is not a well-formed scenario is rejected, never thrown.
class ScenarioParser {
  public:
    static ScenarioParseResult parse(std::string_view text);
    // The file at `path`; one that cannot be read (a folder, a missing file, a device or FIFO, a
    // file larger than maximumFileSize) is rejected naming the path and the reason. A relative
    // `camera.video` is taken from the file's folder.
    static ScenarioParseResult parseFile(const std::string& path);
    // What a scenario read may not mean as written: the first face whose eyes make no upright
    // face in the camera's landscape picture, where an upright face has its eyes at one x and its
    // left eye at the smaller y.
    static std::vector<std::string> warnings(const Scenario& scenario);

    static constexpr std::size_t maximumFacesPerKeyframe = 64;
    // More than ten minutes of keyframes at 240 frames a second, a face in each (and more than
    // most need: the faces between two keyframes are interpolated). A face costs a run about 200
    // bytes of memory however short its text: these bound the timeline's to about 70 MB.
    static constexpr std::size_t maximumKeyframes = std::size_t(1) << 18;
    static constexpr std::size_t maximumTimelineFaces = std::size_t(1) << 18;
    // An action every 10 ms for ten minutes; each is scheduled when the run starts.
    static constexpr std::size_t maximumActions = std::size_t(1) << 16;
    // Far more than ten minutes of keyframes need; bounds the memory a file can take.
    static constexpr std::size_t maximumFileSize = std::size_t(64) << 20;
    // The camera as real ones are: each side 16 to 4096 pixels, at most 4096 × 2160 pixels a
    // frame, at most 240 frames a second and no more pixels a second than 4096 × 2160 at 60.
    static constexpr int minimumCameraSide = 16;
    static constexpr int maximumCameraSide = 4096;
    static constexpr double maximumCameraPixels = 4096.0 * 2160;
    static constexpr double maximumFrameRate = 240;
    static constexpr double maximumPixelRate = maximumCameraPixels * 60;
    // What puts frames of `width` × `height` at `fps` beyond those limits, or nothing. `rate`: the
    // frame rate is at fault rather than the size.
    struct CameraLimitFault {
        std::string message;
        bool rate = false;
    };
    static std::optional<CameraLimitFault> beyondCameraLimits(int width, int height, double fps);
    // Ten minutes: far longer than any capture, short enough that a run ends the same day.
    static constexpr double maximumDuration = 600;
};

}  // namespace host
